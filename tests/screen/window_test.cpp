#include "runtime/screen/window.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "runtime/screen/accept.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/scripted_terminal.h"
#include "runtime/screen/stop_box.h"

namespace rt {
namespace {

// The tests below see 0x07 on the field that has the cursor and 0x78 on a disabled one.
constexpr Colors3 kField{0x7E, 0x07, 0x78};
constexpr Colors5 kPrompt{0x71, 0x74, 0x78, 0x7F, 0x7F};
constexpr Colors5 kButton{0x17, 0x47, 0x18, 0x1F, 0x4F};

// Screen contents and the last key code live outside the fixture, so each test starts by putting
// both back to a known state.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        term_ = &installScriptedTerminal();
        resetScreen();
        // A key left by an earlier test would mislead code that looks at keyCode() before its
        // first wait. WaitsThatNeverReadTheTerminalAreBounded, for one, would skip its whole loop
        // on a leftover Esc.
        setKeyCode(0);
    }
    ScriptedTerminal& term() { return *term_; }

  private:
    // Names the terminal installed by SetUp. A test that installs another one for each case has to
    // work with the reference it gets back, since this pointer is not updated.
    ScriptedTerminal* term_ = nullptr;
};

// A window at screen row 3, column 5 (1-based): window cell (r, c) is
// terminal cell (r + 1, c + 3), 0-based.
constexpr Element kDrawn[] = {
    box(1, 1, 8, 30, 0x7C),
    text(2, 3, "Title ☺", 0x4F),
    area(3, 3, 1, 4, 0x1B, "░"),
    line(4, 1, 30, "├", "─", "┤"),
    prompt(5, 3, "Ci&Ty:", kPrompt),
    entry(5, 10, "s8", kField),
    button(7, 3, "  E&xit  |", 10, kButton).escKey(),
};
constexpr WindowDecl kDrawnScreen{8, 30, 0x70, kDrawn, 3, 5};

TEST_F(WindowTest, DrawsItsDeclarationCellForCell) {
    Fixed<8> city("Paris");
    // None of this can be compared yet, as the window is built further down. The expectations come
    // before the Esc key, so they describe the screen while accept() waits for it.
    term()
        .expect(2, 4, "┌────")
        .expect(2, 33, "┐")
        .expectAttr(2, 4, 0x7C)
        .expect(3, 6, "Title ☺")
        .expectAttr(3, 6, 7, 0x4F)
        .expect(4, 6, "░░░░")
        .expectAttr(4, 6, 4, 0x1B)
        .expect(5, 4, "├────")
        .expect(5, 33, "┤")
        .expect(6, 6, "CiTy:")   // the "&" does not show
        .expectAttr(6, 6, 0x74)  // the prompt of the selected field
        .expectAttr(6, 8, 0x7F)  // its hot key letter
        .expect(6, 13, "Paris   ")
        .expectAttr(6, 13, 8, 0x07)
        .expect(8, 6, "  Exit    ")  // no "|", padded to the width
        .expectAttr(8, 6, 0x17)
        .expectAttr(8, 9, 0x1F)
        .expectAttr(3, 20, 0x70)  // the base colour
        .key(kEscKey);
    Window w(kDrawnScreen);
    w.bind(city);
    w.show();
    // Only the entry and the button are numbered; box, text, area, line and prompt are not. The
    // button is therefore control 2, and its escKey() mark lets Esc press it from the entry.
    EXPECT_EQ(w.accept(), 2);
    EXPECT_EQ(keyCode(), kEscKey);
    // Screen position counted from 1: row 5 + 3 - 1 = 7 and column 10 + 5 - 1 = 14. The script
    // above names the same cell (6, 13).
    EXPECT_EQ(w.fieldRow(1), 7);
    EXPECT_EQ(w.fieldCol(1), 14);
    term().finish();
}

TEST_F(WindowTest, RestoresWhatLayBeneathOnCloseAndOnException) {
    putText(5, 10, "underneath", 0x1E);
    refresh();
    Fixed<8> city;
    {
        Window w(kDrawnScreen);
        w.bind(city);
        w.show();
        // Row 5, column 10 of the screen is row 3, column 6 of the window, the last cell of the
        // shaded area, so the "u" must be hidden while the window is open.
        EXPECT_NE(cellAt(5, 10).ch, 'u');
    }
    EXPECT_EQ(cellAt(5, 10), (Cell{'u', 0x1E}));
    try {
        Window w(kDrawnScreen);
        w.bind(city);
        w.show();
        // The window is destroyed while the stack unwinds, before the handler is entered, so
        // closing must work without any call from the procedure.
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    // Reads the terminal and not the screen buffer: (4, 9) from 0 is the cell (5, 10) from 1. The
    // test calls no refresh() after the throw, so the closing itself has to bring the old text
    // back.
    EXPECT_EQ(term().text(4, 9, 10), "underneath");
    EXPECT_EQ(term().attr(4, 9), 0x1E);
}

TEST_F(WindowTest, CentresAWindowWithoutPosition) {
    constexpr Element els[] = {text(1, 1, "X")};
    // On 25 rows by 80 columns, 25 - 9 leaves 16 rows, 8 above, so the window starts at row 9. 80
    // - 53 leaves 27 columns; the odd one goes to the right, 13 stay on the left and the window
    // starts at column 14.
    Window w(WindowDecl{9, 53, 0x70, els});
    EXPECT_EQ(w.row(), 9);
    EXPECT_EQ(w.col(), 14);
}

constexpr Element kForm[] = {
    display(1, 2, "s10", kField),                          // 1
    entry(2, 2, "s10", kField),                            // 2
    entry(3, 2, "P(###) ###-####P", kField, 0x48),         // 3
    entry(4, 2, "s4", kField),                             // 4
    button(6, 2, "  &Ok  |", 8, kButton).defaultButton(),  // 5
    button(6, 12, "  &Cancel  ", 11, kButton).escKey(),    // 6
};
// Placed at row 1, column 1, so a window cell (r, c) is terminal cell (r - 1, c - 1): the phone
// field in row 3, column 2 is found at (2, 1).
constexpr WindowDecl kFormScreen{8, 40, 0x70, kForm, 1, 1};

// The variables are declared before the window so that they are destroyed after it; the window
// works on them directly, and a test may assign to them once the form is shown.
struct Form {
    Fixed<10> action{"Adding"};
    Fixed<10> name;
    Fixed<14> phone;
    Fixed<4> code;
    Window w{kFormScreen};
    Form() {
        // Binding follows the field numbers 1 to 4. The display field takes a variable too,
        // although the cursor never goes there; the buttons take none.
        w.bind(action);
        w.bind(name);
        w.bind(phone);
        w.bind(code);
        w.show();
    }
};

TEST_F(WindowTest, PhonePatternTakesDigitsOnlyAndStoresItsLayout) {
    term()
        .key(kTabKey)
        .type("(555")  // "(" is refused, the digits go into their cells
        .expect(2, 1, "(555)    -    ")
        .type("1234567x")
        .expect(2, 1, "(555) 123-4567")
        .key(kBackspaceKey)
        .type("8")
        .key(kTabKey);
    Form f;
    // The cursor starts on field 2, as field 1 only displays. The first Tab completes it with
    // nothing typed.
    EXPECT_EQ(f.w.accept(), 2);
    EXPECT_EQ(keyCode(), kTabKey);
    EXPECT_EQ(f.w.selected(), 3);
    EXPECT_EQ(f.w.accept(), 3);
    EXPECT_EQ(keyCode(), kTabKey);
    // The punctuation is stored with the digits, which fills all 14 characters. Backspace took the
    // 7 away and the 8 went into its cell.
    EXPECT_EQ(f.phone.str(), "(555) 123-4568");
    // One beep for the "(" and one for the "x", neither of which is a digit.
    EXPECT_EQ(term().beeps(), 2);
    term().finish();
}

TEST_F(WindowTest, EditingATextFieldAsUsersExpect) {
    // The keys act on the start text from its first character on. In the third case End and
    // Backspace make "abcde", then Home and Delete make "bcde".
    struct Case {
        const char* name;
        std::string start;
        std::vector<int> keys;
        std::string stored;
    } cases[] = {
        {"typing inserts", "ace", {kHomeKey, kRightKey, 'b'}, "abce"},
        {"Insert toggles overwrite", "ace", {kHomeKey, kInsertKey, 'X', 'Y'}, "XYe"},
        {"Backspace and Delete", "abcdef", {kEndKey, kBackspaceKey, kHomeKey, kDeleteKey}, "bcde"},
        {"a full field refuses an insert", "abcdefghij", {kHomeKey, 'z'}, "abcdefghij"},
        {"End goes after the text", "ab", {kEndKey, 'c'}, "abc"},
    };
    // Each case gets its own terminal and form, so the overwrite mode of the second case must not
    // last into the fourth: there, overwriting would store "zbcdefghij" instead of refusing the
    // "z".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTerminal& t = installScriptedTerminal();
        for (int k : c.keys) t.key(k);
        t.key(kEnterKey);
        Form f;
        f.name = c.start;
        f.w.select(2);
        EXPECT_EQ(f.w.accept(), 2);
        EXPECT_EQ(keyCode(), kEnterKey);
        EXPECT_EQ(f.name.trimmed(), c.stored);
        t.finish();
    }
}

TEST_F(WindowTest, TypesAnyScriptByCellsAndJoinsACombiningMark) {
    // The name field: 10 characters shown in 10 cells at terminal row 1,
    // column 1; while typing it scrolls so that the cursor's cell shows.
    struct Case {
        // Capacity counts characters, display counts cells. Eight wide characters fit the variable
        // but need 16 cells: while typing, the field scrolls to the last four, leaving two cells
        // for the cursor, and once left it shows the first five.
        const char* typed;
        const char* stored;
        const char* editing;  // the field after the last key
        const char* shown;    // the field once left
    } cases[] = {
        {"Łódź", "Łódź", "Łódź      ", "Łódź      "},
        {"Ελληνικά", "Ελληνικά", "Ελληνικά  ", "Ελληνικά  "},
        {"Cafe\u0301", "Café", "Café      ", "Café      "},
        {"北京贸易有限公司", "北京贸易有限公司", "有限公司  ", "北京贸易有"},
        // A wide character across the right edge is not split.
        {"a北京贸易有", "a北京贸易有", "京贸易有  ", "a北京贸易 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ScriptedTerminal& t = installScriptedTerminal();
        // The second expectation belongs to the next wait: Enter has moved the cursor away by
        // then, so the field is drawn from its start again. Esc ends that wait through Cancel,
        // control 6.
        t.type(c.typed).expect(1, 1, c.editing).key(kEnterKey).expect(1, 1, c.shown).key(kEscKey);
        Form f;
        f.w.select(2);
        EXPECT_EQ(f.w.accept(), 2);
        EXPECT_EQ(f.name.trimmed(), c.stored);
        EXPECT_EQ(f.w.accept(), 6);
        EXPECT_EQ(t.beeps(), 0);
        t.finish();
    }
}

TEST_F(WindowTest, EditsWideCharactersByCharacterAndPlacesTheCursorByCell) {
    Form f;
    // Two steps to the right pass two characters but four cells, from terminal column 1 to column
    // 5. Delete then removes the blank as one character, and the new wide one takes its place.
    f.name = "北京 Acme";
    term()
        .key(kRightKey)
        .key(kRightKey)
        .expectCursor(1, 5)  // after two wide characters
        .key(kDeleteKey)     // the blank
        .type("贸")
        .expect(1, 1, "北京贸Acme")
        .key(kEnterKey);
    f.w.select(2);
    EXPECT_EQ(f.w.accept(), 2);
    EXPECT_EQ(f.name.trimmed(), "北京贸Acme");
    term().finish();
}

TEST_F(WindowTest, TabAndShiftTabFollowFieldOrderPastDisabledControls) {
    // Five keys make four returns, because Shift+Tab on the Ok button completes no field. Up and
    // Down walk the same order as the Tab keys and also pass over the disabled field.
    term().keys({kTabKey, kTabKey, kShiftTabKey, kUpKey, kDownKey});
    Form f;
    f.w.disable(3);
    // 1 is display only, 3 disabled: 2 -> 4 -> Ok, then back.
    EXPECT_EQ(f.w.accept(), 2);
    EXPECT_EQ(f.w.selected(), 4);
    EXPECT_EQ(f.w.accept(), 4);
    EXPECT_EQ(f.w.selected(), 5);
    // Shift+Tab on a button only moves: the next return is field 4's Up.
    EXPECT_EQ(f.w.accept(), 4);
    EXPECT_EQ(keyCode(), kUpKey);
    EXPECT_EQ(f.w.selected(), 2);
    EXPECT_EQ(f.w.accept(), 2);
    EXPECT_EQ(keyCode(), kDownKey);
    EXPECT_EQ(f.w.selected(), 4);
    EXPECT_EQ(term().attr(2, 1), 0x78);  // the disabled field's colour
    term().finish();
}

TEST_F(WindowTest, EnterLeavingTheLastFieldLandsOnTheDefaultButton) {
    // Two keys and two returns: the first Enter completes field 4 and only moves the cursor to Ok,
    // the second one presses it.
    term().key(kEnterKey).key(kEnterKey);
    Form f;
    f.w.select(4);
    EXPECT_EQ(f.w.accept(), 4);
    EXPECT_EQ(keyCode(), kEnterKey);
    EXPECT_EQ(f.w.selected(), 5);
    EXPECT_EQ(f.w.accept(), 5);
    term().finish();
}

TEST_F(WindowTest, CheckAllPassReturnsEachFieldWithoutWaitingAndEndsAtZero) {
    Form f;
    // A whole number lets the pass go through the phone field; a partly filled one would stop it
    // there. The empty name and code fields do not stop it.
    f.phone = "(555) 123-4567";
    f.w.startCheckAll();
    EXPECT_TRUE(f.w.checkAllRunning());
    for (int expected : {2, 3, 4}) {
        // Sets a key on purpose, so that the 0 found after accept() proves that the pass cleared
        // it and not that it was never set.
        setKeyCode(kTabKey);
        EXPECT_EQ(f.w.accept(), expected);
        EXPECT_EQ(keyCode(), 0);
    }
    // The pass ends after the last entry and does not visit the two buttons, leaving no control
    // selected.
    EXPECT_EQ(f.w.selected(), 0);
    EXPECT_FALSE(f.w.checkAllRunning());
    EXPECT_EQ(term().stepsLeft(), 0u);  // nothing was waited for
}

TEST_F(WindowTest, CheckAllPassStopsAtAPartlyFilledPattern) {
    term()
        // The bottom row says what the field needs, from its pattern.
        .expect(24, 0, "Enter all 10 digits, or leave the field empty")
        .type("0000")  // the cursor waits at the first empty digit: typing completes it
        .key(kTabKey)
        .expectAbsent("Enter all 10 digits");
    Form f;
    // Six of the ten digits are there, so the four zeros typed later complete the pattern.
    f.phone = "(555) 123-    ";
    f.w.select(1);
    // Selecting 0 starts the same pass as startCheckAll(): the next accept() returns field 2 at
    // once, with key code 0.
    f.w.select(0);
    EXPECT_EQ(f.w.accept(), 2);
    EXPECT_EQ(keyCode(), 0);
    EXPECT_EQ(f.w.accept(), 3);  // waited here
    EXPECT_EQ(keyCode(), kTabKey);
    // Stopping at a field ends the pass for good. After the correction Tab moves on to field 4 as
    // in ordinary editing.
    EXPECT_FALSE(f.w.checkAllRunning());
    EXPECT_EQ(f.phone.str(), "(555) 123-0000");
    EXPECT_EQ(f.w.selected(), 4);
    term().finish();
}

TEST_F(WindowTest, CheckAllPassWithOnlyButtonsEnabledIsOverAtOnce) {
    Form f;
    // Disables the whole range, both ends included, which leaves nothing but Ok and Cancel. A pass
    // has no use for buttons, so it is over before any accept().
    f.w.disable(1, 4);
    f.w.startCheckAll();
    EXPECT_EQ(f.w.selected(), 0);
}

TEST_F(WindowTest, EscPressesTheEscButtonOrEndsOnTheField) {
    term().key(kEscKey).key(kEscKey);
    Form f;
    f.w.select(2);
    EXPECT_EQ(f.w.accept(), 6);
    EXPECT_EQ(keyCode(), kEscKey);
    // Without an Esc button the key ends the wait on the field itself. That the field is still 2
    // shows that pressing Cancel through Esc did not move the cursor.
    f.w.setEscButton(0);
    EXPECT_EQ(f.w.accept(), 2);
    EXPECT_EQ(keyCode(), kEscKey);
    term().finish();
}

TEST_F(WindowTest, AlertKeyEndsTheWaitOnTheCurrentFieldWithWhatWasTyped) {
    term().type("Acme").key(kCtrlCKey);
    Form f;
    // An alert key ends the wait wherever the cursor is. Unlike Tab it does not move the cursor,
    // but the text typed so far is stored first.
    f.w.addAlertKey(kCtrlCKey);
    f.w.select(2);
    EXPECT_EQ(f.w.accept(), 2);
    EXPECT_EQ(keyCode(), kCtrlCKey);
    EXPECT_EQ(f.name.trimmed(), "Acme");
    EXPECT_EQ(f.w.selected(), 2);
    term().finish();
}

TEST_F(WindowTest, HotKeyAndClickOnAButtonCompleteTheFieldFirst) {
    // Alt+C makes two returns, one to complete the name and one to press Cancel. The click makes a
    // single return, as the cursor then stands on a button and there is no entry to complete.
    // Terminal cell (5, 2) is row 6, column 3 of the form, inside Ok.
    term().type("Zed").key(altKey('c')).click(5, 2);
    Form f;
    f.w.select(2);
    EXPECT_EQ(f.w.accept(), 2);  // completed by leaving it
    EXPECT_EQ(f.name.trimmed(), "Zed");
    EXPECT_EQ(f.w.accept(), 6);  // then Cancel is pressed
    // The letter case of the hot key does not matter: the script sends 'c' and the key code equals
    // the one for 'C'.
    EXPECT_EQ(keyCode(), altKey('C'));
    EXPECT_EQ(f.w.accept(), 5);  // a click on Ok
    EXPECT_EQ(keyCode(), kMouseLeftKey);
    term().finish();
}


// A procedure that puts the cursor back on the field the hot key or click
// left (a field that keeps it) has chosen: the button is not pressed, and
// the event is not left for again, which repeated it for ever without
// reading the terminal. Another window never acts on it either.
TEST_F(WindowTest, AnEventForAControlTheCursorNoLongerGoesToIsDropped) {
    term().type("Zed").key(altKey('c')).key(kTabKey).click(5, 2).key(kEscKey);
    Form f;
    f.w.select(2);
    EXPECT_EQ(f.w.accept(), 2);
    EXPECT_EQ(keyCode(), altKey('C'));
    f.w.select(2);  // the field keeps the cursor
    EXPECT_EQ(f.w.accept(), 2);
    EXPECT_EQ(keyCode(), kTabKey);  // the next key typed, not Alt+C again
    f.w.select(2);
    EXPECT_EQ(f.w.accept(), 2);  // the click on Ok leaves the field
    EXPECT_EQ(keyCode(), kMouseLeftKey);
    // The second form lies exactly over the first, so a click left over from it would hit this
    // form's Ok and return 5. The expected 6 comes from Esc alone.
    Form other;
    other.w.select(6);
    EXPECT_EQ(other.w.accept(), 6);
    EXPECT_EQ(keyCode(), kEscKey);  // the click was the first form's
    term().finish();
}
// A procedure that queues a key for every wait cannot keep the waits from
// the terminal for ever: after a long run of waits without input the queued
// key is dropped and the wait reads what the user typed.
TEST_F(WindowTest, WaitsThatNeverReadTheTerminalAreBounded) {
    term().key(kEscKey);
    Form f;
    f.w.addAlertKey(kF1Key + 4);
    int waits = 0;
    for (; waits < 100000 && keyCode() != kEscKey; ++waits) {
        // The queued key is an alert key, so accept() can answer it without reading the terminal.
        // The Esc in the script is reached only when the queued key is dropped.
        pressKey(kF1Key + 4);
        (void)f.w.accept();
    }
    EXPECT_EQ(keyCode(), kEscKey);
    // The exact bound is left open: more than 100 waits must pass, so that an ordinary run of
    // queued keys is not cut short, and the loop's own limit must not be what ends it.
    EXPECT_GT(waits, 100);
    EXPECT_LT(waits, 100000);
    term().finish();
}

TEST_F(WindowTest, ImmediateFieldReturnsAfterEveryKeystroke) {
    term().type("ab").key(kLeftKey).type("X").key(kTabKey);
    Form f;
    f.w.setImmediate(2, true);
    f.w.select(2);
    EXPECT_EQ(f.w.accept(), 2);
    EXPECT_EQ(f.name.trimmed(), "a");
    EXPECT_EQ(f.w.accept(), 2);
    EXPECT_EQ(f.name.trimmed(), "ab");
    EXPECT_EQ(f.w.accept(), 2);  // Left moves without a return; X is inserted
    EXPECT_EQ(f.name.trimmed(), "aXb");
    EXPECT_EQ(keyCode(), 'X');
    EXPECT_EQ(f.w.accept(), 2);
    EXPECT_EQ(keyCode(), kTabKey);
    term().finish();
}

constexpr Colors5 kRadio{0x71, 0x7E, 0x78, 0x7E, 0x7F};
// The three radio buttons share the number of their group. That makes the group field 1, the entry
// 2 and Ok 3.
constexpr Element kDialog[] = {
    group(kRadio),       radio(2, 3, "LPT1"),       radio(2, 13, "COM1"),
    radio(3, 3, "FILE"), entry(5, 3, "s8", kField), button(7, 3, "  &Ok  |", 8, kButton),
};
constexpr WindowDecl kDialogScreen{8, 30, 0x70, kDialog, 1, 1};

TEST_F(WindowTest, RadioGroupIsOneControlStoringTheChosenText) {
    // Nothing is chosen at first, so the first Right chooses LPT1 and the second COM1. Terminal
    // cell (2, 2) is row 3, column 3 of the dialog, where FILE stands.
    term()
        .key(kRightKey)  // LPT1
        .key(kRightKey)  // COM1
        .expect(1, 12, "(\u2022) COM1")
        .key(kEnterKey)
        .click(2, 2);  // FILE
    Fixed<6> choice;
    Fixed<8> name;
    Window w(kDialogScreen);
    w.bind(choice);
    w.bind(name);
    w.show();
    EXPECT_EQ(w.lastField(), 3);
    EXPECT_EQ(w.accept(), 1);
    EXPECT_EQ(choice.trimmed(), "COM1");
    EXPECT_EQ(w.selected(), 2);
    EXPECT_EQ(w.accept(), 2);  // the click on FILE completes the file name first
    EXPECT_EQ(keyCode(), kMouseLeftKey);
    EXPECT_EQ(w.accept(), 1);
    EXPECT_EQ(keyCode(), kMouseLeftKey);
    EXPECT_EQ(choice.trimmed(), "FILE");
    term().finish();
}

TEST_F(WindowTest, RadioGroupBoundToAnIntStoresTheIndex) {
    term().key(kDownKey).key(kDownKey).key(' ');
    // 0 stands for no choice and the buttons count from 1. Two Downs from 0 lead to 2, COM1, and
    // the space ends the wait with that choice.
    int choice = 0;
    Fixed<8> name;
    Window w(kDialogScreen);
    w.bind(choice);
    w.bind(name);
    w.show();
    EXPECT_EQ(w.accept(), 1);
    EXPECT_EQ(keyCode(), ' ');
    EXPECT_EQ(choice, 2);
    term().finish();
}

// The prompt has no number, so the box is field 1 and the entry 2. The box covers window rows 2 to
// 4, which are terminal rows 1 to 3.
constexpr Element kMemo[] = {
    prompt(1, 1, "C&omments:", kPrompt),
    textBox(2, 1, 3, 10, kField, 0x84),
    entry(6, 1, "s4", kField),
};
constexpr WindowDecl kMemoScreen{8, 20, 0x70, kMemo, 1, 1};

TEST_F(WindowTest, TextBoxWrapsWordsAndEditsA300CharacterMemo) {
    // The insert makes "big brown " fill its ten cells, which pushes "fox" down to the next row.
    // Wrapping is display only: the stored text gets no line breaks.
    Fixed<300> memo("The quick brown fox jumps over the lazy dog");
    term()
        .expect(1, 0, "The quick ")
        .expect(2, 0, "brown fox ")
        .expect(3, 0, "jumps over")
        .key(kDownKey)
        .key(kHomeKey)
        .type("big ")
        .expect(2, 0, "big brown ")
        .expect(3, 0, "fox jumps ")
        .key(kCtrlEndKey)
        .type("!")
        .key(kTabKey);
    Fixed<4> other;
    Window w(kMemoScreen);
    w.bind(memo);
    w.bind(other);
    w.show();
    EXPECT_EQ(w.accept(), 1);
    EXPECT_EQ(keyCode(), kTabKey);
    EXPECT_EQ(memo.trimmed(), "The quick big brown fox jumps over the lazy dog!");
    term().finish();
}

TEST_F(WindowTest, TextBoxWrapsByCellsAndKeepsWideCharactersWhole) {
    // "限公司" takes six cells; a blank and "Acme" would make eleven, so the word moves to row 3.
    // With the Korean word added that row uses 4 + 1 + 4 = 9 cells, which puts the cursor in
    // column 9.
    Fixed<300> memo("北京贸易有限公司 Acme");
    term()
        .expect(1, 0, "北京贸易有")  // ten cells: full
        .expect(2, 0, "限公司    ")
        .expect(3, 0, "Acme      ")
        .key(kCtrlEndKey)
        .type(" 최유")
        .expect(3, 0, "Acme 최유 ")
        .expectCursor(3, 9)  // after the text, by cells
        .key(kTabKey);
    Fixed<4> other;
    Window w(kMemoScreen);
    w.bind(memo);
    w.bind(other);
    w.show();
    EXPECT_EQ(w.accept(), 1);
    EXPECT_EQ(memo.trimmed(), "北京贸易有限公司 Acme 최유");
    term().finish();
}

// A memo written with line breaks (an import's "Label: value" lines) shows
// each line on its own rows, a break right after a full row included, and
// keeps its breaks through an edit.
TEST_F(WindowTest, TextBoxStartsARowAtEachLineBreakOfTheMemo) {
    // The first two lines fill their rows exactly, and the break after each must not add an empty
    // row. On a full row End stays on the last cell, column 9. The typed "A" makes eleven
    // characters, so "j" wraps to a row of its own while the breaks stay where they were.
    Fixed<300> memo("First line\nabcdefghij\nZip: 44308");
    term()
        .expect(1, 0, "First line")
        .expect(2, 0, "abcdefghij")
        .expect(3, 0, "Zip: 44308")
        .key(kDownKey)
        .key(kEndKey)
        .expectCursor(2, 9)
        .key(kHomeKey)
        .type("A")
        .expect(2, 0, "Aabcdefghi")
        .expect(3, 0, "j         ")
        .key(kTabKey);
    Fixed<4> other;
    Window w(kMemoScreen);
    w.bind(memo);
    w.bind(other);
    w.show();
    EXPECT_EQ(w.accept(), 1);
    EXPECT_EQ(memo.trimmed(), "First line\nAabcdefghij\nZip: 44308");
    term().finish();
}

TEST_F(WindowTest, FullMemoRefusesAnInsertAndKeepsItsText) {
    Fixed<300> memo;
    // All 300 characters are in use, so an insert would have to push one out. It is refused with a
    // beep, and Enter leaves the box without adding a line break.
    memo.fill('x');
    term().type("y").key(kEnterKey);
    Fixed<4> other;
    Window w(kMemoScreen);
    w.bind(memo);
    w.bind(other);
    w.show();
    EXPECT_EQ(w.accept(), 1);
    EXPECT_EQ(memo.str(), std::string(300, 'x'));
    EXPECT_EQ(term().beeps(), 1);
    term().finish();
}

// What a reader takes for one character moves and goes whole: a Thai
// letter with its marks, a flag, a thumb with its skin tone, a Devanagari
// letter with its vowel sign. A cluster typed where it no longer fits whole
// is refused whole.
TEST_F(WindowTest, EditsByGraphemeClusterInFieldsAndTheTextBox) {
    struct Case {
        const char* name;
        const char* start;
        std::vector<int> keys;
        const char* typed;  // after the keys
        const char* stored;
        int beeps;
    } cases[] = {
        {"Delete takes a letter with its marks", "ที่นี่", {kHomeKey, kDeleteKey}, "", "นี่", 0},
        {"Backspace too", "ที่นี่", {kEndKey, kBackspaceKey}, "", "ที่", 0},
        {"Right steps over the marks", "ที่นี่", {kHomeKey, kRightKey}, "x", "ที่xนี่", 0},
        {"Left steps back over them", "ที่นี่", {kEndKey, kLeftKey}, "x", "ที่xนี่", 0},
        {"a flag goes whole", "🇩🇪🇫🇷", {kEndKey, kLeftKey, kBackspaceKey}, "", "🇫🇷", 0},
        {"a thumb keeps its tone", "a👍🏽b", {kHomeKey, kRightKey, kDeleteKey}, "", "ab", 0},
        {"overwrite takes a whole cluster", "ที่นี่", {kHomeKey, kInsertKey}, "x", "xนี่", 0},
        {"a flag at the last position", "abcdefghi", {kEndKey}, "🇩🇪", "abcdefghi", 1},
        {"a vowel sign at the last position", "abcdefghi", {kEndKey}, "कि", "abcdefghi", 1},
        {"a skin tone at the last position", "abcdefghi", {kEndKey}, "👍🏽", "abcdefghi", 1},
        {"a cluster that fits is kept", "abcdefgh", {kEndKey}, "👍🏽", "abcdefgh👍🏽", 0},
        {"an insert into a full field", "abcdefghi", {kHomeKey}, "🇩🇪", "abcdefghi", 1},
        // A mark typed later onto a letter that was there: only the mark is
        // refused.
        {"a mark after moving", "abcdefghiक", {kEndKey, kLeftKey, kRightKey}, "ि", "abcdefghiक", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            ScriptedTerminal& t = installScriptedTerminal();
            for (int k : c.keys) t.key(k);
            t.type(c.typed).key(kEnterKey);
            Form f;
            f.name = c.start;
            f.w.select(2);
            EXPECT_EQ(f.w.accept(), 2);
            EXPECT_EQ(f.name.trimmed(), c.stored);
            EXPECT_EQ(t.beeps(), c.beeps);
            t.finish();
        }
        {
            // The text box holds as many characters as the field here.
            SCOPED_TRACE("text box");
            ScriptedTerminal& t = installScriptedTerminal();
            for (int k : c.keys) t.key(k == kEndKey ? kCtrlEndKey : k == kHomeKey ? kCtrlHomeKey : k);
            t.type(c.typed).key(kTabKey);
            Fixed<10> memo(c.start);
            Fixed<4> other;
            Window w(kMemoScreen);
            w.bind(memo);
            w.bind(other);
            w.show();
            EXPECT_EQ(w.accept(), 1);
            EXPECT_EQ(memo.trimmed(), c.stored);
            EXPECT_EQ(t.beeps(), c.beeps);
            t.finish();
        }
    }
}

// U+FFFD is a character as any other, typed or pasted; a byte that is no
// UTF-8 is still no character.
TEST_F(WindowTest, KeepsAReplacementCharacterTypedOrPasted) {
    term().paste("a\xEF\xBF\xBD" "b\xFF" "c").key(kEnterKey);
    Form f;
    f.w.select(2);
    EXPECT_EQ(f.w.accept(), 2);
    EXPECT_EQ(f.name.trimmed(), "a\uFFFDbc");
    term().finish();
}

// The list covers window rows 3 to 6, terminal rows 2 to 5. That is room for four of the five
// queue rows, so "delta" stays out of sight.
constexpr Element kList[] = {
    entry(1, 1, "s10", kField),
    list(3, 1, 4, 20, {0x30, 0x0F, 0x78}, 1),
    button(8, 1, "  E&xit  |", 10, kButton).escKey(),
};
constexpr WindowDecl kListScreen{9, 30, 0x70, kList, 1, 1};

TEST_F(WindowTest, ListFieldShowsItsQueueAndEndsWaitsOnItsKeys) {
    RowQueue q(20);
    for (const char* r : {"Heading", "alpha", "beta", "gamma", "delta"}) q.append(r);
    Fixed<10> locator;
    term()
        .expect(2, 0, "Heading")
        .expect(3, 0, "alpha")
        .expect(5, 0, "gamma")
        .expectAbsent("delta")
        .expectAttr(4, 0, 0x0F)  // beta, the highlight
        .expectAttr(3, 0, 0x30)
        .keys({kDownKey, kPgDnKey, kEnterKey, kInsertKey, kDeleteKey, kCtrlHomeKey})
        .click(4, 3)
        .doubleClick(5, 3)
        .wheelDown(3, 3)
        .key(kTabKey);
    Window w(kListScreen);
    w.bind(locator);
    w.bind(q);
    w.list(2).setHighlight(3);
    w.show();
    w.select(2);
    // Each of these keys is handed back to the procedure, which would move the highlight or the
    // page itself. The list does not scroll on its own: after Down and PgDn a click on terminal
    // row 4 still finds entry 3.
    for (int k : {kDownKey, kPgDnKey, kEnterKey, kInsertKey, kDeleteKey, kCtrlHomeKey}) {
        EXPECT_EQ(w.accept(), 2);
        EXPECT_EQ(keyCode(), k);
    }
    EXPECT_EQ(w.accept(), 2);
    EXPECT_EQ(keyCode(), kMouseLeftKey);
    // Entries count from 1 and the heading row is one of them: terminal row 2 shows entry 1, so
    // row 4 is entry 3.
    EXPECT_EQ(w.list(2).clickedEntry(), 3u);
    EXPECT_EQ(w.accept(), 2);  // the first click of the double click
    EXPECT_EQ(w.accept(), 2);
    EXPECT_EQ(keyCode(), kMouseDoubleKey);
    EXPECT_EQ(w.list(2).clickedEntry(), 4u);
    EXPECT_EQ(w.accept(), 2);
    EXPECT_EQ(keyCode(), kMouseWheelDownKey);
    EXPECT_EQ(w.accept(), 2);
    EXPECT_EQ(keyCode(), kTabKey);
    EXPECT_EQ(w.selected(), 3);
    term().finish();
}

// Every entry uses up a number, separators and headings included, so adding one in the middle
// renumbers all that follow. The numbers are negative and cannot be mistaken for control numbers,
// which are positive.
constexpr MenuEntry kMenuEntries[] = {
    heading("Main Menu"),                 // -1
    item("View by &Name", ctrlKey('N')),  // -2
    separator(),                          // -3
    item("DOS Shell", kDosShellKey),      // -4
    heading("Reports"),                   // -5
    submenu("Print &Cards"),              // -6
    subitem("Print &One Card"),           // -7
    subitem("Print &All Cards"),          // -8
    item("Print &Reports"),               // -9
    heading("About?"),                    // -10
    heading("Exit"),                      // -11
};
// The leading 2 is the screen row of the bar, found as terminal row 1 below. 0x1E shows on a
// heading at rest and 0x07 on the highlighted item of an open pull-down.
constexpr MenuDecl kMenu{
    2, {0x1E, 0x70, 0x38, 0x1F, 0x7E}, {0x71, 0x07, 0x78, 0x7E, 0x0E}, 0x74, kMenuEntries};
constexpr Element kMain[] = {display(1, 5, "d1", {0x7E, 0x7E, 0x7E})};
constexpr WindowDecl kMainScreen{25, 80, 0x3E, kMain, 1, 1};

TEST_F(WindowTest, MenuChoosesByKeysMouseAndShortcuts) {
    term()
        .key(kF1Key + 9)
        .expect(3, 2, "View by Name")
        .expectAttr(3, 2, 0x07)
        .expect(5, 2, "DOS Shell         F12")
        .keys({kDownKey, kEnterKey})  // the separator is passed over
        .key(ctrlKey('n'))            // a shortcut from the screen
        .key(kF1Key + 11)             // F12: the DOS shell shortcut
        .keys({kF1Key + 9, kRightKey, kEnterKey, kDownKey, kEnterKey})  // a submenu
        .keys({kF1Key + 9, kEscKey})                                    // closed: the wait goes on
        .click(1, 30)                         // "Exit", a heading without items
        .keys({kF1Key + 9, kRightKey, 'r'});  // a hot key letter in the pull-down
    long date = 0;
    Window w(kMainScreen);
    w.bind(date);
    w.show();
    w.attachMenu(kMenu);
    // The bar is one blank, then the headings two blanks apart, 33 characters in all. "Exit" takes
    // columns 29 to 32, which is why the click at column 30 chooses it.
    EXPECT_EQ(term().rowText(1).substr(0, 33), " Main Menu  Reports  About?  Exit");
    EXPECT_EQ(term().attr(1, 1), 0x1E);
    EXPECT_EQ(w.accept(), -4);
    EXPECT_EQ(w.accept(), -2);
    EXPECT_EQ(keyCode(), ctrlKey('N'));
    EXPECT_EQ(w.accept(), -4);
    EXPECT_EQ(keyCode(), kDosShellKey);
    // Right opens Reports, Enter its submenu, and Down goes from "Print One Card" to "Print All
    // Cards". None of these steps returns; only the final choice does.
    EXPECT_EQ(w.accept(), -8);
    EXPECT_EQ(w.accept(), -11);
    EXPECT_EQ(keyCode(), kMouseLeftKey);
    EXPECT_EQ(w.accept(), -9);
    EXPECT_EQ(term().text(3, 2, 12), std::string(12, ' '));  // closed again
    term().finish();
}

TEST_F(WindowTest, DisplayShowsADayNumberThroughItsPicture) {
    // Day 0 means no date and is shown as eight blanks.
    long date = 0;
    Window w(kMainScreen);
    w.bind(date);
    w.show();
    EXPECT_EQ(term().text(0, 4, 8), "        ");
    date = 4;  // January 1, 1801
    // Changing the bound variable alone does not redraw the field. The picture has a two-digit
    // year, so 1801 shows as "01".
    w.display();
    EXPECT_EQ(term().text(0, 4, 8), "01/01/01");
}

TEST_F(WindowTest, StopBoxShowsItsLinesUntilDismissed) {
    putText(12, 30, "beneath", 0x07);
    term()
        .expectContains("Cause: KEMBATIN")
        .expectContains("Error: 5 - Access denied")
        .expectContains("╔══════")  // a double frame
        .expectContains("╚══════")
        .expectContains("║  Cause")
        .key('x')
        .key(kEnterKey);
    // Waits inside the call, so its keys have to be queued first. The "x" does not dismiss the
    // box, Enter does, and the text beneath returns.
    stopBox("Cause: KEMBATIN\n\rError: 5 - Access denied\n\r");
    EXPECT_EQ(keyCode(), kEnterKey);
    EXPECT_EQ(term().text(11, 29, 7), "beneath");
    term().finish();
}

TEST_F(WindowTest, RowQueueCutsAndPadsToItsWidth) {
    RowQueue q(4);
    EXPECT_TRUE(q.append("ab"));
    EXPECT_TRUE(q.append("abcdef"));
    EXPECT_TRUE(q.append("a北京"));  // by cells: the half cell left is a blank
    EXPECT_EQ(q.count(), 3u);
    EXPECT_EQ(q.get(1), "ab  ");
    EXPECT_EQ(q.get(2), "abcd");
    EXPECT_EQ(q.get(3), "a北 ");
    // Rows count from 1, and asking past the last one gives an empty string, not an error.
    EXPECT_EQ(q.get(4), "");
    q.clear();
    EXPECT_EQ(q.count(), 0u);
}

TEST_F(WindowTest, ControlNumbersFollowExplicitNumbersThenDeclarationOrder) {
    // The explicit numbers put the entry before the list although it is declared after it. The
    // button has none and gets the next one, 3.
    constexpr Element els[] = {
        list(3, 6, 8, 30, {0x30, 0x0F, 0x78}).number(2),
        entry(12, 12, "s25", kField).number(1),
        button(16, 3, "  &Insert  |", 12, kButton),
    };
    Window w(WindowDecl{20, 42, 0x70, els});
    EXPECT_EQ(w.kind(1), ElementKind::kEntry);
    EXPECT_EQ(w.kind(2), ElementKind::kList);
    EXPECT_EQ(w.kind(3), ElementKind::kButton);
    constexpr Element twice[] = {entry(1, 1, "s2", kField).number(1),
                                 entry(2, 1, "s2", kField).number(1)};
    // Two controls with the same number are refused when the window is built, before anything is
    // bound or shown.
    EXPECT_THROW(Window(WindowDecl{5, 5, 0x70, twice}), std::logic_error);
}

}  // namespace
}  // namespace rt

namespace rt {
namespace {

TEST_F(WindowTest, RowsSwitchOnlyWhereTheDisplayCanShow50) {
    EXPECT_EQ(displayQuery(), ' ');
    // A refused switch leaves the current 25 rows as they were. Only after the terminal itself
    // reports 50 rows does the same call succeed.
    EXPECT_FALSE(setScreenRows(50));
    EXPECT_EQ(screenRows(), 25);
    term().setTerminalRows(50);
    EXPECT_EQ(displayQuery(), 'Z');
    EXPECT_TRUE(setScreenRows(50));
    EXPECT_EQ(screenRows(), 50);
    EXPECT_EQ(term().rows(), 50);
    EXPECT_TRUE(setScreenRows(25));
    EXPECT_EQ(screenRows(), 25);
}

TEST_F(WindowTest, RunningACommandHandsTheTerminalOverAndRedraws) {
    putText(1, 1, "kept", 0x1E);
    int draws = term().draws();
    // Runs a real shell: the child's exit status comes back as the result, and the terminal is
    // given up and taken back exactly once.
    EXPECT_EQ(runCommand({"sh", "-c", "exit 3"}), 3);
    EXPECT_EQ(term().suspends(), 1);
    EXPECT_EQ(term().resumes(), 1);
    EXPECT_GT(term().draws(), draws);
    // The text was put on the screen without a refresh(), so it reaches the terminal through the
    // redraw after the command.
    EXPECT_EQ(term().text(0, 0, 4), "kept");
}

}  // namespace
}  // namespace rt
