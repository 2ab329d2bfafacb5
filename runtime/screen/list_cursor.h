// The list engine's view of a file: an iterator over the records of one key,
// in key order, that reads each record into the file's record buffer. The
// engine keeps no records of its own, only the position text of every visible
// row, and comes back to a row through reset(). A procedure adapts its file
// driver to this interface (the browses: browse/keyed_cursor.h); tests give
// the engine a cursor over a small table.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rt {

class ListCursor {
  public:
    virtual ~ListCursor() = default;

    // Read the record after (before) the current place into the record
    // buffer; false at the end of the key or after the range has ended.
    virtual bool next() = 0;
    virtual bool previous() = 0;
    // Said after positioning: about `records` reads follow (a page), so the
    // file need read no further ahead.
    virtual void readAhead(std::size_t /*records*/) {}

    // The record read last was refused by the procedure's range check: the
    // list ends before it. Cleared by the next read or positioning.
    virtual bool rejected() const = 0;

    // The position of the record read last, "" when there is none.
    virtual std::string position() const = 0;
    // Positions on the record of a position text: next() reads that record
    // again (or the one after it when it is gone), previous() that record or
    // the one before it.
    virtual bool reset(const std::string& position) = 0;
    // Positions at the key value in the record buffer: next() reads the first
    // record at or after it.
    virtual bool locate() = 0;

    // Another station may change the file while the list shows it: the
    // list then watches changed() (true when the file changed since the last
    // call) while its user does nothing, woken by changeDescriptor() (-1:
    // none, looked at twice a second).
    virtual bool watched() { return false; }
    virtual bool changed() { return false; }
    virtual int changeDescriptor() { return -1; }

    // The key field in the record buffer, which the locator edits.
    virtual std::string keyValue() const = 0;
    virtual void setKeyValue(std::string_view value) = 0;
};

}  // namespace rt
