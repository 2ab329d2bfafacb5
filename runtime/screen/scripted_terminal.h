// A terminal for tests. The program draws on it as on a real one; instead of a
// keyboard it reads a script of steps: keys, typed text, mouse events, resizes
// and idle periods, with expectations on the screen in between. Expectations
// are checked when the program next waits for input (calls next()), so a
// script reads like a user at the screen: "press Ctrl+N, then the list shows
// this row". A failed expectation names its step and the test line that wrote
// it and dumps the screen; when the script runs out while the program still
// waits, next() throws ScriptExhausted instead of hanging.
//
// Rows and columns are 0-based here, as everywhere in the Terminal interface.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/screen/keys.h"
#include "runtime/screen/terminal.h"

namespace rt {

// An expectation of the script did not hold.
struct ScriptFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The program waited for input after the last step of the script.
struct ScriptExhausted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ScriptedTerminal : public Terminal {
  public:
    using Where = std::source_location;
    // A predicate on the terminal; `what` in the builder names it in failures.
    using Predicate = std::function<bool(const ScriptedTerminal&)>;
    using Action = std::function<void(ScriptedTerminal&)>;

    // An image of `rows` (25 or 50) x 80 cells, blank in light grey on black.
    // The terminal itself is as tall as the image (see setTerminalRows).
    explicit ScriptedTerminal(int rows = 25);

    // --- The script. Every call appends one step (type() one per character)
    // and returns the terminal, so steps chain.
    ScriptedTerminal& key(int code, Where where = Where::current());
    ScriptedTerminal& keys(std::initializer_list<int> codes, Where where = Where::current());
    // Each character one key (charKey), a combining mark too, as the user
    // types them. "\r" and "\n" are Enter, "\t" Tab, "\b" Backspace, "\x1b"
    // Esc. Another control or a byte that is not UTF-8 throws
    // std::invalid_argument (a mistake in the test, not a user typing).
    ScriptedTerminal& type(std::string_view utf8, Where where = Where::current());
    // A paste in the terminal's bracketed paste mode: `bytes` are what the
    // terminal sends between its paste markers (line ends, escape sequences
    // and all), read by the real terminal's decoder.
    ScriptedTerminal& paste(std::string_view bytes, Where where = Where::current());
    // A click gives kMouseLeftKey at the cell; a double click gives the first
    // click and then kMouseDoubleKey, as the real terminal reports it.
    ScriptedTerminal& click(int row, int col, Where where = Where::current());
    ScriptedTerminal& doubleClick(int row, int col, Where where = Where::current());
    ScriptedTerminal& wheelUp(int row, int col, Where where = Where::current());
    ScriptedTerminal& wheelDown(int row, int col, Where where = Where::current());
    // The terminal window changes height (canShow50 follows it); the program
    // receives a kResize event. The image keeps its size until setRows().
    ScriptedTerminal& resize(int terminalRows, Where where = Where::current());
    // Time passes with no input: a wait with a timeout (next(ms >= 0)) returns
    // kNone, and keyWaiting() answers false once. A wait without timeout skips
    // the idle step and goes on with the script.
    ScriptedTerminal& idle(Where where = Where::current());

    // Expectations, checked at the program's next wait.
    // The screen text at (row, col) reads `utf8`.
    ScriptedTerminal& expect(int row, int col, std::string_view utf8,
                             Where where = Where::current());
    // The attribute of one cell, or of `len` cells from (row, col).
    ScriptedTerminal& expectAttr(int row, int col, std::uint8_t attr,
                                 Where where = Where::current());
    ScriptedTerminal& expectAttr(int row, int col, int len, std::uint8_t attr,
                                 Where where = Where::current());
    // The text shows somewhere on the screen / on one row / nowhere.
    ScriptedTerminal& expectContains(std::string_view utf8, Where where = Where::current());
    ScriptedTerminal& expectRowContains(int row, std::string_view utf8,
                                        Where where = Where::current());
    ScriptedTerminal& expectAbsent(std::string_view utf8, Where where = Where::current());
    // The cursor stands at (row, col); a negative row expects it hidden.
    ScriptedTerminal& expectCursor(int row, int col, Where where = Where::current());
    ScriptedTerminal& expectThat(std::string what, Predicate predicate,
                                 Where where = Where::current());
    // Runs `action` at the program's next wait (set the clock, look at a
    // global, use GoogleTest's EXPECT_* on the screen).
    ScriptedTerminal& call(Action action, Where where = Where::current());

    // Where a failed expectation goes: by default it throws ScriptFailure. A
    // handler that returns lets the script go on (e.g. ADD_FAILURE).
    void onFailure(std::function<void(const std::string& message)> handler);

    // After the program has returned: checks the expectations still in the
    // script against the last screen, and reports a failure when input steps
    // are left over (the program ended earlier than the script expected).
    void finish(Where where = Where::current());
    // Steps not yet consumed.
    std::size_t stepsLeft() const { return steps_.size(); }

    // --- What the program left on the screen.
    std::string rowText(int row) const;                 // the whole row, UTF-8
    std::string text(int row, int col, int len) const;  // cut at the row's end
    std::uint8_t attr(int row, int col) const;
    char32_t ch(int row, int col) const;  // kWideTail in a wide character's right half
    const Cell& cell(int row, int col) const;
    // The first (row, col) where `utf8` shows, reading row by row; false when
    // it shows nowhere.
    bool find(std::string_view utf8, int& row, int& col) const;
    int cursorRow() const { return cursorRow_; }
    int cursorCol() const { return cursorCol_; }
    // Every row as UTF-8 between bars, numbered, with a column ruler and the
    // cursor: what failure messages show.
    std::string screenDump() const;

    // Counters of what the program asked of the terminal.
    int beeps() const { return beeps_; }
    int draws() const { return draws_; }
    int suspends() const { return suspends_; }
    int resumes() const { return resumes_; }
    bool suspended() const { return suspends_ > resumes_; }

    // The height of the terminal window, which decides canShow50.
    void setTerminalRows(int rows) { terminalRows_ = rows; }

    // --- Terminal.
    int rows() const override { return rows_; }
    int cols() const override { return kCols; }
    bool canShow50() const override { return terminalRows_ >= 50; }
    // 25 or 50 (50 only when canShow50); the image starts blank.
    void setRows(int rows) override;
    void draw(const std::vector<Cell>& image, int cursorRow, int cursorCol) override;
    InputEvent next(int timeoutMs = -1) override;
    bool keyWaiting() override;
    void suspend() override { ++suspends_; }
    void resume() override { ++resumes_; }
    void beep() override { ++beeps_; }

    static constexpr int kCols = 80;
    // keyWaiting() answers false this many times in a row, with no wait in
    // between and the script at its end, before it throws ScriptExhausted: a
    // program that polls for a key that never comes ends the test.
    static constexpr int kMaxIdlePolls = 10000;

  private:
    struct Step {
        enum Kind { kInput, kIdle, kCheck, kCall } kind;
        std::string what;
        Where where;
        InputEvent event;
        // Empty when the expectation holds, else what was found.
        std::function<std::string(const ScriptedTerminal&)> check;
        Action action;
        int number = 0;
    };

    ScriptedTerminal& add(Step step);
    ScriptedTerminal& input(InputEvent ev, std::string what, Where where);
    // Runs the checks and actions at the front of the script.
    void runChecks();
    void fail(const Step& step, const std::string& found);
    [[noreturn]] void exhausted(const std::string& how);

    int rows_;
    int terminalRows_;
    std::vector<Cell> image_;
    int cursorRow_ = -1;
    int cursorCol_ = 0;
    std::deque<Step> steps_;
    int added_ = 0;
    int idlePolls_ = 0;
    int beeps_ = 0, draws_ = 0, suspends_ = 0, resumes_ = 0;
    std::function<void(const std::string&)> onFailure_;
};

// Creates a scripted terminal, installs it as the program's terminal
// (setTerminal) and returns it; it lives until another terminal is installed.
ScriptedTerminal& installScriptedTerminal(int rows = 25);

}  // namespace rt
