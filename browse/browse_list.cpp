/*
 * Holds what the list procedures share: setting up and taking down the list, and telling a failed
 * read from an empty file. Heading rows are queued first, then start hands control to the engine,
 * whose events the procedure answers.
 */
#include "browse/browse_list.h"

#include "app/data_files.h"
#include "app/frame.h"
#include "runtime/files/driver.h"
#include "runtime/text/picture.h"
#include "runtime/text/strings.h"

// The engine is built on window, cursor and row, so it must stay declared after them in the class.
BrowseList::BrowseList(const rt::WindowDecl& screen, std::size_t rowLength,
                       const rt::FileDecl& file, const rt::KeyDecl& key)
    : window(screen),
      queue(rowLength),
      row(rowLength, ' '),
      cursor(FileDriver(), file, key),
      engine(window, cursor, row) {}

BrowseList::~BrowseList() {
    if (started) engine.end();
    queue.clear();
}

void BrowseList::addHeading(std::string_view utf8) {
    row = rt::padCut(utf8, queue.width());
    queue.append(row);
}

void BrowseList::start(int listField, int locatorField, const rt::ListModes& modes) {
    engine.start(listField, locatorField, modes);
    started = true;
}

namespace {

bool ReadFailure(int code) {
    // End of file and a missing record are normal outcomes of reading a list, not failures.
    return code != 0 && code != rt::kEndOfFile && code != rt::kRecordNotFound;
}

}  // namespace

bool ListReadFailed(const rt::FileDecl& file, bool& hasRecords) {
    hasRecords = false;
    const std::string cause = FileDriver().name(file) + " could not be read";
    // The code left by the list's own read is tested first, because hasRecords reads the file
    // again and can replace it.
    if (ReadFailure(rt::errorCode()) && ReportError(cause)) return true;
    hasRecords = FileDriver().hasRecords(file);
    return !hasRecords && ReadFailure(rt::errorCode()) && ReportError(cause);
}

std::string VoiceNumber() {
    return rt::formatPicture(rt::deformatPicture(KEM.VPHONE.str(), "p(###) ###-####pb"),
                             "P(###) ###-####P");
}
