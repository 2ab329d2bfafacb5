// The list engine on the scripted terminal, over a cursor on a sorted table of
// names: the first page, the keys of the list, the locator, the range check,
// the mouse, the empty list and the page after a "form" changed the table.
#include "runtime/screen/list_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "runtime/screen/accept.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/scripted_terminal.h"
#include "runtime/screen/window.h"
#include "runtime/text/fixed.h"

namespace {

rt::Fixed<10> gName;  // the record buffer: one key field

// A keyed file of unique names; a position is the name itself.
class TableCursor : public rt::ListCursor {
  public:
    std::set<std::string> rows;
    std::function<bool(const std::string&)> inRange;  // null: every row
    int reads = 0;
    // Reads after a positioning that no read-ahead hint covered: each would
    // cost a file a batch of its own.
    int unhinted = 0;
    void readAhead(std::size_t n) override { hint_ = static_cast<int>(n); }

    bool next() override { return read(true); }
    bool previous() override { return read(false); }
    bool rejected() const override { return rejected_; }
    std::string position() const override { return current_; }
    bool reset(const std::string& p) override { return point(p); }
    bool locate() override { return point(gName.trimmed()); }
    std::string keyValue() const override { return gName.str(); }
    void setKeyValue(std::string_view v) override { gName = v; }

    // What the browse does on the events.
    void positionAtFirst() { place_ = kFirst, rejected_ = false, hint_ = 0; }
    void positionAtLast() { place_ = kLast, rejected_ = false, hint_ = 0; }
    void checkRecord() {
        if (inRange && !inRange(current_)) rejected_ = true, place_ = kEnded;
    }
    void clearCurrent() { current_.clear(); }
    void setCurrent(const std::string& p) { current_ = p; }

  private:
    enum Place { kFirst, kLast, kPoint, kAfter, kEnded } place_ = kFirst;
    std::string mark_, current_;
    bool rejected_ = false;
    int hint_ = 0;

    bool point(const std::string& p) {
        hint_ = 0;
        mark_ = p;
        place_ = kPoint;
        rejected_ = false;
        return true;
    }
    bool read(bool forward) {
        ++reads;
        if (hint_ > 0)
            --hint_;
        else
            ++unhinted;
        rejected_ = false;
        if (place_ == kEnded) return false;
        std::set<std::string>::iterator it;
        if (forward) {
            it = place_ == kFirst || place_ == kLast ? rows.begin()
                 : place_ == kPoint                  ? rows.lower_bound(mark_)
                                                     : rows.upper_bound(mark_);
            if (place_ == kLast) it = rows.end();
        } else {
            auto after = place_ == kFirst || place_ == kLast ? rows.end()
                         : place_ == kPoint                  ? rows.upper_bound(mark_)
                                                             : rows.lower_bound(mark_);
            if (place_ == kFirst || after == rows.begin())
                it = rows.end();
            else
                it = std::prev(after);
        }
        if (it == rows.end()) return false;
        current_ = mark_ = *it;
        place_ = kAfter;
        gName = *it;
        return true;
    }
};

// A small list screen: locator 1, list 2 (5 rows, one heading row), Exit 3.
constexpr rt::Element kElements[] = {
    rt::entry(1, 2, "s10", {0x7E, 0x07, 0x78}, 0x0060),
    rt::list(3, 2, 6, 12, {0x30, 0x0F, 0x78}, 1),
    rt::button(10, 2, "  E&xit  |", 10, {0x17, 0x47, 0x18, 0x1F, 0x4F}).escKey(),
};
constexpr rt::WindowDecl kScreen{12, 20, 0x70, kElements, 1, 1};

// The terminal row of page row i (0-based) and the list's column.
constexpr int pageRow(int i) {
    return 3 + i;
}
constexpr int kListCol = 1;

class ListEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        term_ = &rt::installScriptedTerminal(25);
        rt::resetScreen();
        while (rt::keyWaiting()) (void)rt::takeKey();
        rt::setKeyCode(0);
        gName = "";
    }
    rt::ScriptedTerminal& term() { return *term_; }

    void fill(int n) {
        for (int i = 0; i < n; ++i) {
            char b[16];
            std::snprintf(b, sizeof b, "n%04d", i);
            cursor.rows.insert(b);
        }
    }

    // A browse as the procedures write it; `onField` answers field events
    // and returns false to leave.
    void browse(rt::ListModes modes = {0, 0, 1, 0, 0, 1, 0},
                std::function<bool(int field)> onField = {}) {
        rt::Window w(kScreen);
        rt::RowQueue queue(12);
        w.bind(gName);
        w.bind(queue);
        w.show();
        queue.append(" Name");
        rt::ListEngine engine(w, cursor, row);
        engine.start(2, 1, modes);
        engine_ = &engine;
        for (;;) {
            rt::ListEvent e = engine.step();
            events.push_back(static_cast<int>(e));
            switch (e) {
                case rt::ListEvent::kFormRow:
                    row = "  " + gName.trimmed();
                    break;
                case rt::ListEvent::kCheckRecord:
                    cursor.checkRecord();
                    break;
                case rt::ListEvent::kPositionAtFirst:
                    if (onFirst)
                        onFirst();
                    else
                        cursor.positionAtFirst();
                    break;
                case rt::ListEvent::kPositionAtLast:
                    cursor.positionAtLast();
                    break;
                case rt::ListEvent::kFieldEvent:
                    fields.push_back({engine.field(), rt::keyCode(), gName.trimmed()});
                    if (engine.field() == 3) {
                        engine.end();
                        return;
                    }
                    if (onField && !onField(engine.field())) {
                        engine.end();
                        return;
                    }
                    break;
                default:
                    break;
            }
        }
    }
    // The highlighted name, as the screen shows it.
    rt::ScriptedTerminal& expectHighlight(
        int pageIndex, const char* name,
        rt::ScriptedTerminal::Where where = rt::ScriptedTerminal::Where::current()) {
        return term()
            .expect(pageRow(pageIndex), kListCol, std::string("  ") + name, where)
            .expectAttr(pageRow(pageIndex), kListCol, 0x0F, where);
    }

    struct FieldSeen {
        int field, key;
        std::string buffer;
    };
    TableCursor cursor;
    std::function<void()> onFirst;  // null: position at the first row
    std::string row;
    std::vector<int> events;
    std::vector<FieldSeen> fields;
    rt::ListEngine* engine_ = nullptr;
    rt::ScriptedTerminal* term_ = nullptr;
};

TEST_F(ListEngineTest, FirstPageReadsOnePageOfALargeFile) {
    fill(10000);
    term()
        .expect(2, kListCol, " Name")
        .expect(pageRow(0), kListCol, "  n0000")
        .expect(pageRow(4), kListCol, "  n0004")
        .expectAttr(pageRow(0), kListCol, 0x0F)
        .expectAttr(pageRow(1), kListCol, 0x30)
        .call([&](auto&) { EXPECT_LE(cursor.reads, 6); })
        .key(rt::kEscKey);
    browse();
    term().finish();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], 5);  // position at first, then a row per record
    EXPECT_EQ(events[1], 1);
}

TEST_F(ListEngineTest, KeysOfTheListMoveTheHighlightAndThePage) {
    fill(20);
    struct Case {
        std::vector<int> keys;
        int row;          // the highlighted page row
        const char* hi;   // its name
        const char* top;  // the first page row
    };
    const Case cases[] = {
        {{rt::kDownKey}, 1, "n0001", "n0000"},
        {{rt::kDownKey, rt::kDownKey, rt::kDownKey, rt::kDownKey, rt::kDownKey},
         4,
         "n0005",
         "n0001"},
        {{rt::kUpKey}, 0, "n0000", "n0000"},
        {{rt::kPgDnKey}, 0, "n0005", "n0005"},
        {{rt::kDownKey, rt::kPgDnKey, rt::kPgDnKey}, 1, "n0011", "n0010"},
        {{rt::kEndKey}, 4, "n0019", "n0015"},
        {{rt::kEndKey, rt::kDownKey}, 4, "n0019", "n0015"},
        {{rt::kEndKey, rt::kPgDnKey}, 4, "n0019", "n0015"},
        {{rt::kPgDnKey, rt::kPgDnKey, rt::kPgDnKey, rt::kPgDnKey}, 4, "n0019", "n0015"},
        {{rt::kEndKey, rt::kUpKey, rt::kUpKey, rt::kUpKey, rt::kUpKey, rt::kUpKey},
         0,
         "n0014",
         "n0014"},
        {{rt::kEndKey, rt::kPgUpKey}, 4, "n0014", "n0010"},
        {{rt::kPgDnKey, rt::kDownKey, rt::kPgUpKey}, 1, "n0001", "n0000"},
        {{rt::kEndKey, rt::kHomeKey}, 0, "n0000", "n0000"},
        {{rt::kCtrlEndKey}, 4, "n0019", "n0015"},
        {{rt::kMouseWheelDownKey, rt::kMouseWheelDownKey}, 2, "n0002", "n0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        SetUp();
        term().key(rt::kTabKey);  // from the locator to the list
        for (int k : c.keys) {
            if (k == rt::kMouseWheelDownKey)
                term().wheelDown(pageRow(0), kListCol);
            else
                term().key(k);
        }
        expectHighlight(c.row, c.hi).expect(pageRow(0), kListCol, std::string("  ") + c.top);
        term().key(rt::kEscKey);
        browse();
        term().finish();
    }
}

TEST_F(ListEngineTest, LocatorPositionsAsTheUserTypes) {
    fill(20);
    term()
        .type("n001")
        .call([&](auto&) { EXPECT_EQ(gName.trimmed(), "n001"); })
        .expect(0, 1, "n001      ")
        .expect(pageRow(0), kListCol, "  n0010")
        .type("5")
        .expect(pageRow(0), kListCol, "  n0015")
        .expect(0, 1, "n0015")
        .type("9")  // beyond the last: the page ends the list
        .expect(pageRow(0), kListCol, "  n0015")
        .expect(pageRow(4), kListCol, "  n0019")
        .keys({rt::kBackspaceKey, rt::kBackspaceKey, rt::kBackspaceKey})
        .type("07")
        .key(rt::kTabKey);
    expectHighlight(0, "n0007").expect(pageRow(4), kListCol, "  n0011").key(rt::kEnterKey);
    term().key(rt::kEscKey);
    browse();
    term().finish();
    // Enter on the list: the buffer holds the highlighted record.
    ASSERT_FALSE(fields.empty());
    auto enter =
        std::find_if(fields.begin(), fields.end(), [](const FieldSeen& f) { return f.field == 2; });
    ASSERT_NE(enter, fields.end());
    EXPECT_EQ(enter->key, rt::kEnterKey);
    EXPECT_EQ(enter->buffer, "n0007");
    // Every keystroke in the locator was a field event with the typed text.
    EXPECT_EQ(fields[0].field, 1);
    EXPECT_EQ(fields[0].buffer, "n");
}

TEST_F(ListEngineTest, RangeCheckEndsTheListBeforeARefusedRecord) {
    fill(20);
    cursor.inRange = [](const std::string& s) { return s < "n0007"; };
    term()
        .key(rt::kTabKey)
        .expect(pageRow(4), kListCol, "  n0004")
        .key(rt::kEndKey)
        .expect(pageRow(4), kListCol, "  n0004")  // End of the whole table is refused
        .key(rt::kPgDnKey);
    expectHighlight(4, "n0006").expect(pageRow(0), kListCol, "  n0002");
    term().key(rt::kEscKey);
    browse({0, 0, 1, 0, 1, 0, 1});
    term().finish();
    EXPECT_NE(std::find(events.begin(), events.end(), 4), events.end());
}

// The engine says before every read how many records it will read from
// there, and never reads more: a file reads each page in one batch.
TEST_F(ListEngineTest, EveryReadIsOneTheEngineAnnounced) {
    fill(40);
    term().type("n002").key(rt::kTabKey).keys({rt::kPgDnKey, rt::kPgDnKey, rt::kPgDnKey});
    for (int i = 0; i < 6; ++i) term().key(rt::kDownKey);
    term().keys({rt::kPgUpKey, rt::kEndKey, rt::kUpKey, rt::kHomeKey, rt::kUpKey, rt::kEnterKey});
    expectHighlight(0, "n0000").key(rt::kEscKey);
    browse();
    term().finish();
    EXPECT_GT(cursor.reads, 40);
    EXPECT_EQ(cursor.unhinted, 0);

    // The same with the range check ending the list.
    SetUp();
    cursor = TableCursor();
    fill(20);
    cursor.inRange = [](const std::string& s) { return s < "n0007"; };
    term().key(rt::kTabKey).keys({rt::kEndKey, rt::kPgDnKey, rt::kPgUpKey, rt::kEnterKey});
    expectHighlight(0, "n0000").key(rt::kEscKey);
    browse({0, 0, 1, 0, 1, 0, 1});
    term().finish();
    EXPECT_GT(cursor.reads, 10);
    EXPECT_EQ(cursor.unhinted, 0);
}

TEST_F(ListEngineTest, MouseClickHighlightsAndDoubleClickIsAFieldEvent) {
    fill(20);
    term().click(pageRow(3), kListCol + 2);
    expectHighlight(3, "n0003");
    term().doubleClick(pageRow(1), kListCol + 2).key(rt::kEscKey);
    browse();
    term().finish();
    ASSERT_EQ(fields.size(), 3u);  // the click left the locator; the double click; Esc
    EXPECT_EQ(fields[1].field, 2);
    EXPECT_EQ(fields[1].key, rt::kMouseDoubleKey);
    EXPECT_EQ(fields[1].buffer, "n0001");
}

// A double click on the heading or on a blank row below a short list is no
// record's: no field event, the highlight stays.
TEST_F(ListEngineTest, DoubleClickOffTheRowsActsOnNoRecord) {
    fill(2);
    term()
        .key(rt::kTabKey)
        .key(rt::kDownKey)
        .doubleClick(pageRow(3), kListCol + 2)
        .doubleClick(pageRow(-1), kListCol + 2);
    expectHighlight(1, "n0001").key(rt::kEscKey);
    browse();
    term().finish();
    ASSERT_EQ(fields.size(), 2u);  // Tab off the locator; Esc
    EXPECT_EQ(fields[1].key, rt::kEscKey);
}

TEST_F(ListEngineTest, AfterAFormTheHighlightFollowsTheFile) {
    fill(20);
    // Enter deletes the highlighted record, Insert adds "n0002a" and leaves
    // the file on it, Delete adds nothing and clears the position.
    auto form = [&](int field) {
        if (field != 2) return true;
        if (rt::keyCode() == rt::kEnterKey) {
            cursor.rows.erase(gName.trimmed());
            cursor.clearCurrent();
        } else if (rt::keyCode() == rt::kInsertKey) {
            cursor.rows.insert("n0002a");
            cursor.setCurrent("n0002a");
        } else if (rt::keyCode() == rt::kDeleteKey) {
            cursor.clearCurrent();
        }
        return true;
    };
    term().keys({rt::kTabKey, rt::kDownKey, rt::kDownKey, rt::kEnterKey});
    expectHighlight(2, "n0003");  // the neighbour of the deleted record
    term().key(rt::kInsertKey);
    expectHighlight(2, "n0002a").expect(pageRow(1), kListCol, "  n0001");
    term().key(rt::kDeleteKey);
    expectHighlight(2, "n0002a");  // nothing done: the highlight stays
    term().keys({rt::kEndKey, rt::kEnterKey});
    expectHighlight(4, "n0018").expect(pageRow(0), kListCol, "  n0014");
    term().key(rt::kEscKey);
    browse({0, 0, 1, 0, 0, 1, 0}, form);
    term().finish();
}

TEST_F(ListEngineTest, EmptyListAsksAfterReadsNotAfterEveryWait) {
    auto empties = [&] { return std::count(events.begin(), events.end(), 3); };
    term()
        .call([&](auto&) { EXPECT_EQ(empties(), 1); })
        .key(rt::kTabKey)    // a field event: the list is read again, still empty
        .key(rt::kEnterKey)  // no record: not a field event
        .key(rt::kDownKey)
        .call([&](auto&) { EXPECT_EQ(empties(), 2); })
        .key(rt::kInsertKey)  // the "form" adds the first record
        .expect(pageRow(0), kListCol, "  a")
        .key(rt::kEscKey);
    auto form = [&](int field) {
        if (field == 2 && rt::keyCode() == rt::kInsertKey) {
            cursor.rows.insert("a");
            cursor.setCurrent("a");
        }
        return true;
    };
    browse({0, 0, 1, 0, 0, 1, 0}, form);
    term().finish();
    EXPECT_EQ(empties(), 2);
    ASSERT_EQ(fields.size(), 3u);  // Tab off the locator, Insert, Esc
    EXPECT_EQ(fields[1].key, rt::kInsertKey);
}

// A first positioning that reads nothing (a lookup's start at a value after
// the last record) does not make the list empty while the file has rows: the
// engine reads the list from its top before it says "empty".
TEST_F(ListEngineTest, ListEmptyOnlyWhenTheListHasNothingToShow) {
    fill(3);
    int firsts = 0;
    onFirst = [&] {
        if (firsts++ == 0)
            (void)cursor.reset("zzz");
        else
            cursor.positionAtFirst();
    };
    term().key(rt::kTabKey);
    expectHighlight(0, "n0000").expect(pageRow(2), kListCol, "  n0002").key(rt::kEscKey);
    browse();
    term().finish();
    EXPECT_EQ(std::count(events.begin(), events.end(), 3), 0);

    // A truly empty list is announced once, and only after it was read.
    SetUp();
    cursor = TableCursor();
    events.clear();
    onFirst = {};
    term().key(rt::kEscKey);
    browse();
    term().finish();
    EXPECT_EQ(std::count(events.begin(), events.end(), 3), 1);
    EXPECT_EQ(events[0], 5);
}

}  // namespace
