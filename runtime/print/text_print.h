// Printing plain text lines, as the text viewer prints what it shows: each
// line cut at 80 columns, 58 lines a page, every page ended by a form feed,
// and a form feed in the text ending its page there.
// The viewer hands its lines one at a time, so that it can look at the
// keyboard between two lines and stop.
#pragma once

#include <string>
#include <string_view>

#include "runtime/files/file_error.h"
#include "runtime/print/report.h"
#include "runtime/text/fixed.h"

namespace rt {

class LinePrinter {
  public:
    static constexpr int kColumns = 80;
    static constexpr int kLinesPerPage = 58;

    LinePrinter();
    Status open(std::string_view deviceName) { return report_.open(deviceName); }
    Status open(std::unique_ptr<Sink> sink) { return report_.open(std::move(sink)); }
    Status printLine(std::string_view utf8);  // one line of text
    Status close() { return report_.close(); }
    void setWaitHook(Sink::WaitHook hook) { report_.setWaitHook(std::move(hook)); }
    int page() const { return report_.page(); }

  private:
    Fixed<255> line_;
    Report report_;
};

}  // namespace rt
