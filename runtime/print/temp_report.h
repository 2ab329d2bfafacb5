// The temporary report file a report to the screen prints into: "RPT", a
// counter in five digits, ".$$$" (RPT00001.$$$ first), in the directory the
// variable CLATMP names (with or without a closing '/', exactly one before
// RPT), or in the current directory when CLATMP is unset or blank.
//
// The file is created at once, exclusively and without following a link,
// readable and writable by its owner only: nobody sharing the directory can
// plant a file or a link under the chosen name between choosing and printing.
// A name that exists (a file, a link, anything) is passed over.
#pragma once

#include <memory>
#include <string>

#include "runtime/files/file_error.h"
#include "runtime/print/sink.h"

namespace rt {

struct TempReportFile {
    std::string name;            // as the viewer and the deletion use it
    std::unique_ptr<Sink> sink;  // the open file, to hand to Report::open
};

// Creates the next free temporary report file, counting from 1 in every
// call. A name longer than `maxName` (the print destination's 64) is refused
// before anything is created, so that it is never shown or deleted under a
// shortened form.
Status createTempReport(TempReportFile& out, std::size_t maxName = 64);

}  // namespace rt
