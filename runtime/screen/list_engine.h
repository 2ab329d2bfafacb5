// The list engine: the scrolling of a list field over a keyed file. It owns
// the visible page, the highlight, paging and the locator, and reads one page
// and the records next to it through a ListCursor, never the whole file. A
// browse starts it, then calls step() in a loop; each step returns an event
// that asks the browse for what only the browse knows, and the browse answers
// it before stepping again:
//
//   rt::ListEngine engine(window, cursor, rowBuffer);
//   engine.start(2, 1, {0, 1, 1, 0, 0, 1, 0});
//   for (;;) switch (engine.step()) { case rt::ListEvent::kFormRow: ... }
//
// The keys of the list (Up, Down, PgUp, PgDn, Home, End, Ctrl+Home, Ctrl+End,
// the wheel, a click on a row, Left and Right for wide rows) are the engine's
// own; every other end of a wait is a field event. Before a form row event the
// record is in the record buffer; before a field event the buffer holds the
// highlighted record (the locator's text in its key field when the locator
// ended the wait). After a field event the engine reads the page again, with
// the highlight on the record the file is positioned on (the one a form added
// or changed) when it still belongs to the list, else on the highlighted
// record or its neighbour.
//
// A keystroke that changed the text of a locator the list follows is the one
// field event without the highlighted record: the buffer holds that text in
// its key field and the rest as the wait left it, and right after the
// event the list is positioned at the text, so that the keystroke reads
// nothing but the page there.
//
// The locator (a list that follows it) positions the list as the user types,
// at the first record at or after the text, filling the page from above when
// the file ends soon below. Leaving it by Down, Tab, Enter or a click does
// not position the list again: the highlight stays on the record the locator
// found, or where the list stood when nothing was typed. So one Down from the
// locator puts the cursor on the list at that record, and the next Down moves
// the highlight, as Down from the locator of every list does.
//
// A click or a double click on a row acts on the record that was under the
// pointer, also when it first ended the locator's wait and the locator's
// leaving read the page anew (a range started again): the highlight goes to
// that record, and a double click is a field event on it. A double click on
// a record no longer in the list, on a heading or below the rows acts on none.
//
// List empty comes only when the list has nothing to show: a page found empty
// at a value, around a record, at the end, or by the first read from the top
// (a lookup's start at its caller's value) is read again from the top first.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "runtime/screen/list_cursor.h"
#include "runtime/screen/window.h"

namespace rt {

enum class ListEvent : int {
    kFormRow = 1,          // form the row of the record buffer into the row buffer
    kFieldEvent = 2,       // a wait ended on field(), with keyCode()
    kListEmpty = 3,        // the list found nothing to show
    kCheckRecord = 4,      // a record was read: refuse it through end of range
    kPositionAtFirst = 5,  // position the file so that next() reads the first record
    kPositionAtLast = 6,   // position the file so that previous() reads the last record
    kRedisplayOthers = 7,  // redisplay the fields beside the list
    kNothingToDo = 8,      // the engine handled the wait itself
};

// The seven mode values given to start, in their order.
struct ListModes {
    int listFirst = 0;        // the cursor starts on the list (a screen without locator)
    int redisplayOthers = 0;  // ask for redisplay others before every wait
    int loadHighlighted = 1;  // read the highlighted record into the buffer for field events
    int wrap = 0;  // Down on the last record goes to the first, Up on the first to the last
    int restartOnLocator = 0;  // a locator event starts the list again (position at first)
    int locateAsTyped = 0;     // the locator positions the list at every keystroke
    int checkRecords = 0;      // ask check record for every record read
};

class ListEngine {
  public:
    // `rowBuffer` is where the browse forms a row on kFormRow; the queue is
    // the one bound to the list field, its heading rows already in it.
    ListEngine(Window& window, ListCursor& cursor, std::string& rowBuffer);
    ~ListEngine();
    ListEngine(const ListEngine&) = delete;
    ListEngine& operator=(const ListEngine&) = delete;

    // locatorField 0: the screen has none.
    void start(int listField, int locatorField, const ListModes& modes);
    ListEvent step();
    void end();
    bool started() const;

    // The control that ended the last wait.
    int field() const;
    // The highlighted row of the page (from 0) and the page's size.
    std::size_t highlighted() const;
    std::size_t pageSize() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace rt
