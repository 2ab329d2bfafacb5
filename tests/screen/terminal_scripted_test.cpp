#include <gtest/gtest.h>

#include "runtime/screen/scripted_terminal.h"
#include "runtime/screen/keys.h"
#include "runtime/text/unicode.h"
#include "runtime/text/width.h"

namespace rt {
namespace {

// Draws `utf8` at (row, col) in `attr` onto the terminal's image.
void paint(ScriptedTerminal& t, int row, int col, std::string_view utf8, std::uint8_t attr = 0x07,
           int cursorRow = -1, int cursorCol = 0) {
    // draw() takes a whole image, so the current cells are copied first; without that, a second
    // paint would wipe the first. Rows and columns count from 0, and a cursorRow of -1 hides the
    // cursor.
    std::vector<Cell> image(static_cast<std::size_t>(t.rows()) * t.cols());
    for (int r = 0; r < t.rows(); ++r)
        for (int c = 0; c < t.cols(); ++c) image[r * t.cols() + c] = t.cell(r, c);
    for (char32_t u : fromUtf8(utf8)) {
        // Nothing stops at the right edge here, so callers must pass text that fits the row,
        // counting two cells for each wide character.
        image[row * t.cols() + col++] = Cell{u, attr};
        if (cellWidth(u) == 2) image[row * t.cols() + col++] = Cell{kWideTail, attr};
    }
    t.draw(image, cursorRow, cursorCol);
}

TEST(ScriptedTerminal, KeysTypedTextAndMouseArriveInOrder) {
    ScriptedTerminal t;
    // Six calls make nine events: type() gives one key per character, with the newline as Enter,
    // and doubleClick() gives a plain left press before the double one.
    t.key(kInsertKey).type("Aé\n").click(3, 4).doubleClick(5, 6).wheelDown(1, 2).key(ctrlKey('n'));
    struct Want {
        InputEvent::Kind kind;
        int key, row, col;
    } want[] = {
        {InputEvent::kKey, kInsertKey, 0, 0},
        {InputEvent::kKey, 'A', 0, 0},
        {InputEvent::kKey, 0xE9, 0, 0},
        {InputEvent::kKey, kEnterKey, 0, 0},
        {InputEvent::kMouse, kMouseLeftKey, 3, 4},
        {InputEvent::kMouse, kMouseLeftKey, 5, 6},
        {InputEvent::kMouse, kMouseDoubleKey, 5, 6},
        {InputEvent::kMouse, kMouseWheelDownKey, 1, 2},
        {InputEvent::kKey, 590, 0, 0},
    };
    for (std::size_t i = 0; i < std::size(want); ++i) {
        InputEvent ev = t.next();
        EXPECT_EQ(ev.kind, want[i].kind) << "event " << i;
        EXPECT_EQ(ev.key, want[i].key) << "event " << i;
        if (ev.kind == InputEvent::kMouse) {
            EXPECT_EQ(ev.row, want[i].row) << "event " << i;
            EXPECT_EQ(ev.col, want[i].col) << "event " << i;
        }
    }
    EXPECT_EQ(t.stepsLeft(), 0u);
    EXPECT_THROW(t.next(), ScriptExhausted);
}

TEST(ScriptedTerminal, TypesAnyCharacterButAControlOrABadByte) {
    ScriptedTerminal t;
    t.type("€北\U0001F600e\u0301");
    // One key per code point, not per visible character: the combining mark arrives on its own
    // after its base.
    for (char32_t u : {U'€', U'北', U'\U0001F600', U'e', U'\u0301'}) EXPECT_EQ(t.next().key, charKey(u));
    EXPECT_THROW(t.type("\x01"), std::invalid_argument);
    EXPECT_THROW(t.type("\u0085"), std::invalid_argument);  // a C1 control
    EXPECT_THROW(t.type("S\xF8ren"), std::invalid_argument);
}

TEST(ScriptedTerminal, ExpectationsPassAtTheNextWait) {
    ScriptedTerminal t;
    bool called = false;
    // Eight steps stand before the key, so a single next() has to run them all before it returns
    // Esc.
    t.expect(3, 5, "Acme ░")
        .expectAttr(3, 5, 4, 0x1E)
        .expectContains("me ░")
        .expectRowContains(3, "Acme")
        .expectAbsent("Zeta")
        .expectCursor(3, 9)
        .expectThat("no beep", [](const ScriptedTerminal& s) { return s.beeps() == 0; })
        .call([&](ScriptedTerminal&) { called = true; })
        .key(kEscKey);
    paint(t, 3, 5, "Acme ░", 0x1E, 3, 9);
    EXPECT_FALSE(called);  // nothing is checked before the program waits
    EXPECT_EQ(t.next().key, kEscKey);
    EXPECT_TRUE(called);
    EXPECT_EQ(t.text(3, 5, 6), "Acme ░");
    EXPECT_EQ(t.ch(3, 10), U'░');
    int r = -1, c = -1;
    ASSERT_TRUE(t.find("me", r, c));
    EXPECT_EQ(r, 3);
    EXPECT_EQ(c, 7);
}

TEST(ScriptedTerminal, AWideCharacterReadsOnceOverItsTwoCells) {
    ScriptedTerminal t;
    // 北 fills columns 0 and 1, 京 2 and 3, the space 4, and "Ab" 5 and 6. Positions count cells, so
    // find() gives 2 for the second character.
    t.expect(2, 0, "北京 Ab").expectContains("京 A").key(kEscKey);
    paint(t, 2, 0, "北京 Ab");
    EXPECT_EQ(t.next().key, kEscKey);
    EXPECT_EQ(t.ch(2, 1), kWideTail);
    EXPECT_EQ(t.text(2, 0, 7), "北京 Ab");
    EXPECT_EQ(t.text(2, 1, 3), "京");  // from a right half: the next character on
    int r = -1, c = -1;
    ASSERT_TRUE(t.find("京", r, c));
    EXPECT_EQ(c, 2);
}

TEST(ScriptedTerminal, EachKindOfExpectationFailsAndNamesItsStep) {
    // With "Acme" on columns 5 to 8, an attribute check of five cells first fails at column 9, and
    // "abc" at column 78 would need column 80, one past the last.
    struct Case {
        const char* name;
        std::function<void(ScriptedTerminal&)> add;
        const char* says;
    } cases[] = {
        {"text", [](ScriptedTerminal& t) { t.expect(3, 5, "Acne"); }, "found \"Acme\""},
        {"attribute", [](ScriptedTerminal& t) { t.expectAttr(3, 5, 5, 0x1E); },
         "the attribute at 3,9 is 0x07"},
        {"contains", [](ScriptedTerminal& t) { t.expectContains("Zeta"); }, "shows nowhere"},
        {"row", [](ScriptedTerminal& t) { t.expectRowContains(4, "Acme"); }, "the row reads"},
        {"absent", [](ScriptedTerminal& t) { t.expectAbsent("cme"); }, "it shows at 3,6"},
        {"cursor", [](ScriptedTerminal& t) { t.expectCursor(0, 0); }, "the cursor is hidden"},
        {"outside", [](ScriptedTerminal& t) { t.expect(24, 78, "abc"); }, "outside"},
        {"predicate",
         [](ScriptedTerminal& t) { t.expectThat("a beep", [](auto& s) { return s.beeps() > 0; }); },
         "expect a beep"},
    };
    for (const auto& tc : cases) {
        ScriptedTerminal t;
        t.key(kEnterKey);
        tc.add(t);
        // The expectation lies between two keys, so the first next() returns Enter without running
        // it and the second one fails. Steps count from 1, which makes it step 2.
        t.key(kEscKey);
        paint(t, 3, 5, "Acme", 0x1E);
        EXPECT_EQ(t.next().key, kEnterKey) << tc.name;
        try {
            t.next();
            // Not FAIL(), which would return from the test and leave the remaining cases unrun.
            ADD_FAILURE() << tc.name << ": no failure";
        } catch (const ScriptFailure& f) {
            std::string m = f.what();
            EXPECT_NE(m.find("script step 2"), std::string::npos) << tc.name << ": " << m;
            // The message carries the name of the source file that queued the step, so renaming
            // this file means changing this string too.
            EXPECT_NE(m.find("terminal_scripted_test.cpp"), std::string::npos) << tc.name;
            EXPECT_NE(m.find(tc.says), std::string::npos) << tc.name << ": " << m;
            // The dump puts the row number and a bar before each row; the five blanks after the
            // bar are columns 0 to 4.
            EXPECT_NE(m.find(" 3 |     Acme"), std::string::npos) << tc.name << ": the dump";
        }
    }
}

TEST(ScriptedTerminal, AFailureHandlerThatReturnsLetsTheScriptGoOn) {
    ScriptedTerminal t;
    std::vector<std::string> failures;
    t.onFailure([&](const std::string& m) { failures.push_back(m); });
    // The screen is blank, so both checks fail; the handler gets each message within the one
    // next(), and the key still arrives.
    t.expect(0, 0, "X").expect(0, 0, "Y").key('a');
    EXPECT_EQ(t.next().key, 'a');
    EXPECT_EQ(failures.size(), 2u);
}

TEST(ScriptedTerminal, AnExhaustedScriptThrowsWithTheScreen) {
    ScriptedTerminal t;
    t.expect(0, 0, "Hi");
    paint(t, 0, 0, "Hi there");
    try {
        t.next(-1);
        FAIL() << "no exception";
    } catch (const ScriptExhausted& e) {
        EXPECT_NE(std::string(e.what()).find(" 0 |Hi there"), std::string::npos) << e.what();
    }
    EXPECT_THROW(t.next(100), ScriptExhausted);  // a timed wait at the end too
}

TEST(ScriptedTerminal, IdleStepsAnswerTimedWaitsAndPolls) {
    ScriptedTerminal t;
    // The first idle step answers next(50) with no event, the second makes keyWaiting() false, and
    // the third is passed over by the endless wait. A keyWaiting() that returns true leaves the
    // key in the queue.
    t.idle().key('x').idle().idle().key('y');
    EXPECT_EQ(t.next(50).kind, InputEvent::kNone);
    EXPECT_TRUE(t.keyWaiting());
    EXPECT_EQ(t.next(50).key, 'x');  // a key ready beats the timeout
    EXPECT_FALSE(t.keyWaiting());    // uses up one idle step
    EXPECT_EQ(t.next(-1).key, 'y');  // a wait for ever sleeps through the idle time
    // A program polling for a key that never comes is stopped.
    EXPECT_THROW(
        {
            for (;;) (void)t.keyWaiting();
        },
        ScriptExhausted);
}

TEST(ScriptedTerminal, ResizeAndFiftyRows) {
    ScriptedTerminal t;
    EXPECT_FALSE(t.canShow50());
    t.setRows(50);
    EXPECT_EQ(t.rows(), 25);  // the window is too short
    // The new height holds only once next() reaches this step, so the setRows(50) before it leaves
    // 25 rows and the one after it works.
    t.resize(60).expectThat("50 rows possible", [](auto& s) { return s.canShow50(); }).key('q');
    InputEvent ev = t.next();
    EXPECT_EQ(ev.kind, InputEvent::kResize);
    t.setRows(50);
    EXPECT_EQ(t.rows(), 50);
    EXPECT_EQ(t.next().key, 'q');
    // The image must match the current size: 50 rows need 4000 cells, and this one has 2000.
    EXPECT_THROW(t.draw(std::vector<Cell>(80 * 25), 0, 0), std::invalid_argument);
    t.draw(std::vector<Cell>(80 * 50, Cell{'z', 0x70}), 49, 79);
    EXPECT_EQ(t.rowText(49), std::string(80, 'z'));
}

TEST(ScriptedTerminal, FinishChecksTheLastScreenAndLeftoverInput) {
    ScriptedTerminal t;
    t.expect(0, 0, "Bye");
    paint(t, 0, 0, "Bye");
    // finish() runs the checks still queued, with no further wait by the program; a key nobody
    // read makes it fail.
    EXPECT_NO_THROW(t.finish());
    t.key('a');
    EXPECT_THROW(t.finish(), ScriptFailure);
}

TEST(ScriptedTerminal, InstalledAsTheProgramsTerminal) {
    ScriptedTerminal& t = installScriptedTerminal(50);
    EXPECT_EQ(&terminal(), &t);
    EXPECT_EQ(terminal().rows(), 50);
    terminal().beep();
    EXPECT_EQ(t.beeps(), 1);
    // terminal() is shared by the whole program, so the test resets it last; t is not used after
    // this.
    setTerminal(nullptr);
}

}  // namespace
}  // namespace rt
