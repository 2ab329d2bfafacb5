// An output that replaces a file whole or not at all. The bytes go into a
// new file in the destination's folder, which has no name while it is
// written; close() syncs it and renames it over the destination. Until then
// the destination is as it was: a full disk, an output given up, a sink
// dropped without close() or a program killed leaves it so, and nothing
// beside it.
//
// The rename replaces the destination's entry in its folder: a link there is
// replaced, not written through, and the new file takes the permissions of
// the plain file it replaces (else the usual ones for a new file). A
// destination that holds no content of its own (a device, a named pipe) is
// written as it is, through openFileSink().
#pragma once

#include <memory>
#include <string>

#include "runtime/files/file_error.h"
#include "runtime/print/sink.h"

namespace rt {

Status openReplacingFileSink(const std::string& path, const std::string& shownName,
                             std::unique_ptr<Sink>& out);

}  // namespace rt
