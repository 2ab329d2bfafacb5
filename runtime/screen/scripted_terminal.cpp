/*
 * Plays a recorded user against the program: builder calls queue numbered steps, and the program's
 * own calls for input consume them from the front. next() first runs the checks and actions
 * waiting there, then hands out the following input or idle step, so an expectation sees the image
 * as the last draw() left it. keyWaiting() looks ahead for input without running checks, and may
 * use up an idle step. Failed expectations go to the replaceable failure handler, while running
 * out of script always throws. finish() belongs after the program has returned, to run trailing
 * checks and report leftover steps.
 */
#include "runtime/screen/scripted_terminal.h"

#include <cstdio>
#include <utility>

#include "runtime/screen/input_decoder.h"
#include "runtime/screen/keys.h"
#include "runtime/text/cp437.h"
#include "runtime/text/unicode.h"
#include "runtime/text/width.h"

namespace rt {
namespace {

std::string quoted(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

std::string hex(std::uint8_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v);
    return buf;
}

std::string at(int row, int col) {
    return std::to_string(row) + "," + std::to_string(col);
}

std::string whereText(const std::source_location& w) {
    return std::string(w.file_name()) + ":" + std::to_string(w.line());
}

// The cells a UTF-8 text takes on the screen (after NFC, as the program
// stores and shows it).
std::size_t glyphCount(std::string_view utf8) {
    return cellsOf(fromUtf8Nfc(utf8));
}

}  // namespace

// Any height other than 50 becomes 25, so 30 gives 25 rows and 2000 cells. rows_ has to stay
// declared ahead of terminalRows_ and image_, since both are initialised from it.
ScriptedTerminal::ScriptedTerminal(int rows)
    : rows_(rows == 50 ? 50 : 25),
      terminalRows_(rows_),
      image_(static_cast<std::size_t>(rows_) * kCols),
      onFailure_([](const std::string& m) { throw ScriptFailure(m); }) {}

// Numbers count from 1 in the order steps are appended and are not reused as steps are consumed,
// so a failure's number is the step's place in the whole script. Typing "ab" takes two numbers,
// and so does a double click.
ScriptedTerminal& ScriptedTerminal::add(Step step) {
    step.number = ++added_;
    steps_.push_back(std::move(step));
    return *this;
}

ScriptedTerminal& ScriptedTerminal::input(InputEvent ev, std::string what, Where where) {
    Step s{Step::kInput, std::move(what), where, ev, {}, {}};
    return add(std::move(s));
}

ScriptedTerminal& ScriptedTerminal::key(int code, Where where) {
    return input({InputEvent::kKey, code, 0, 0}, "key " + std::to_string(code), where);
}

ScriptedTerminal& ScriptedTerminal::keys(std::initializer_list<int> codes, Where where) {
    // The caller's location is passed on explicitly; left to its default argument, each step would
    // record this line instead of the test's.
    for (int c : codes) key(c, where);
    return *this;
}

// Cuts the text one code point at a time and queues a key step for each, labelled with both the
// piece and the whole text so that a failure shows how far the typing had come. When a piece has
// no key, the exception leaves the steps for the pieces before it in the script.
ScriptedTerminal& ScriptedTerminal::type(std::string_view utf8, Where where) {
    std::string_view rest = utf8;
    while (!rest.empty()) {
        char32_t u;
        std::size_t n = decodeUtf8(rest, u);
        std::string piece(rest.substr(0, n));
        rest.remove_prefix(n);
        int code;
        switch (u) {
            case '\r':
            case '\n':
                code = kEnterKey;
                break;
            case '\t':
                code = kTabKey;
                break;
            case '\b':
                code = kBackspaceKey;
                break;
            case 0x1B:
                code = kEscKey;
                break;
            // A decoded U+FFFD is ambiguous: it stands for a bad byte, or for that very character
            // written in the text. Comparing the consumed bytes tells them apart, and only the bad
            // byte is forced to code 0.
            default: {
                // Every character but a control is a key, a combining mark
                // too; a bad byte is a mistake in the test.
                code = u == 0xFFFD && piece != "\uFFFD" ? 0 : charKey(u);
                if (!isCharKey(code)) {
                    throw std::invalid_argument("type(" + quoted(utf8) + "): no key types " +
                                                quoted(piece));
                }
            }
        }
        input({InputEvent::kKey, code, 0, 0}, "type " + quoted(piece) + " of " + quoted(utf8),
              where);
    }
    return *this;
}

// Decoding happens now, while the script is being built, not when the program reads the step. The
// decoder is drained until it reports empty, and each event it yields becomes a step of its own,
// so one paste can add several steps or none.
ScriptedTerminal& ScriptedTerminal::paste(std::string_view bytes, Where where) {
    InputDecoder decoder;
    decoder.feed("\x1b[200~");
    decoder.feed(bytes);
    decoder.feed("\x1b[201~");
    for (;;) {
        InputDecoder::Result r = decoder.take(0, true);
        if (r.kind == InputDecoder::Result::kEmpty) break;
        if (r.kind == InputDecoder::Result::kEvent)
            input(r.event, "paste " + quoted(r.event.text), where);
    }
    return *this;
}

ScriptedTerminal& ScriptedTerminal::click(int row, int col, Where where) {
    return input({InputEvent::kMouse, kMouseLeftKey, row, col}, "click at " + at(row, col), where);
}

ScriptedTerminal& ScriptedTerminal::doubleClick(int row, int col, Where where) {
    click(row, col, where);
    return input({InputEvent::kMouse, kMouseDoubleKey, row, col}, "double click at " + at(row, col),
                 where);
}

ScriptedTerminal& ScriptedTerminal::wheelUp(int row, int col, Where where) {
    return input({InputEvent::kMouse, kMouseWheelUpKey, row, col}, "wheel up at " + at(row, col),
                 where);
}

ScriptedTerminal& ScriptedTerminal::wheelDown(int row, int col, Where where) {
    return input({InputEvent::kMouse, kMouseWheelDownKey, row, col},
                 "wheel down at " + at(row, col), where);
}

ScriptedTerminal& ScriptedTerminal::resize(int terminalRows, Where where) {
    // The new height rides in the event's row until the step is consumed.
    return input({InputEvent::kResize, 0, terminalRows, kCols},
                 "resize to " + std::to_string(terminalRows) + " rows", where);
}

ScriptedTerminal& ScriptedTerminal::idle(Where where) {
    return add({Step::kIdle, "idle", where, {}, {}, {}});
}

// The wanted text is normalised to NFC and its length taken in cells, not characters, because a
// wide character covers two cells and a combining mark none. The lambda holds copies, since it
// runs long after the caller's view may have gone.
ScriptedTerminal& ScriptedTerminal::expect(int row, int col, std::string_view utf8, Where where) {
    std::string want = toUtf8(fromUtf8Nfc(utf8));
    auto len = static_cast<int>(glyphCount(utf8));
    auto check = [row, col, len, want](const ScriptedTerminal& t) -> std::string {
        // Bounds are tested when the check runs, as the program may have switched rows by then.
        // Without this test text() would cut at the right edge, or cell() would throw out_of_range
        // instead of reporting a failed step. Three cells from column 78 end at 81, past 80, and
        // are refused.
        if (row < 0 || row >= t.rows() || col < 0 || col + len > t.cols()) {
            return "the text would stand outside the " + std::to_string(t.rows()) + "-row screen";
        }
        std::string got = t.text(row, col, len);
        return got == want ? std::string() : "found " + quoted(got);
    };
    return add(
        {Step::kCheck, "expect " + quoted(want) + " at " + at(row, col), where, {}, check, {}});
}

ScriptedTerminal& ScriptedTerminal::expectAttr(int row, int col, std::uint8_t attr, Where where) {
    return expectAttr(row, col, 1, attr, where);
}

ScriptedTerminal& ScriptedTerminal::expectAttr(int row, int col, int len, std::uint8_t attr,
                                               Where where) {
    auto check = [row, col, len, attr](const ScriptedTerminal& t) -> std::string {
        // A length below 1 is refused because the loop would then compare nothing and the
        // expectation would pass.
        if (row < 0 || row >= t.rows() || col < 0 || len < 1 || col + len > t.cols()) {
            return "the cells would stand outside the screen";
        }
        for (int c = col; c < col + len; ++c) {
            if (t.attr(row, c) != attr) {
                return "the attribute at " + at(row, c) + " is " + hex(t.attr(row, c));
            }
        }
        return {};
    };
    std::string what = "expect attribute " + hex(attr) + " at " + at(row, col);
    if (len != 1) what += " for " + std::to_string(len) + " cells";
    return add({Step::kCheck, what, where, {}, check, {}});
}

ScriptedTerminal& ScriptedTerminal::expectContains(std::string_view utf8, Where where) {
    std::string want(utf8);
    glyphCount(utf8);
    auto check = [want](const ScriptedTerminal& t) -> std::string {
        int r, c;
        return t.find(want, r, c) ? std::string() : "it shows nowhere";
    };
    return add({Step::kCheck, "expect " + quoted(want) + " on the screen", where, {}, check, {}});
}

ScriptedTerminal& ScriptedTerminal::expectRowContains(int row, std::string_view utf8, Where where) {
    std::string want(utf8);
    glyphCount(utf8);
    auto check = [row, want](const ScriptedTerminal& t) -> std::string {
        // Tested first because rowText() throws out_of_range for such a row, which would bypass
        // the failure handler and lose the step's name.
        if (row < 0 || row >= t.rows()) return "the row lies outside the screen";
        if (t.rowText(row).find(want) != std::string::npos) return {};
        return "the row reads " + quoted(t.rowText(row));
    };
    return add({Step::kCheck,
                "expect " + quoted(want) + " on row " + std::to_string(row),
                where,
                {},
                check,
                {}});
}

ScriptedTerminal& ScriptedTerminal::expectAbsent(std::string_view utf8, Where where) {
    std::string want(utf8);
    glyphCount(utf8);
    auto check = [want](const ScriptedTerminal& t) -> std::string {
        int r, c;
        return t.find(want, r, c) ? "it shows at " + at(r, c) : std::string();
    };
    return add(
        {Step::kCheck, "expect " + quoted(want) + " nowhere on the screen", where, {}, check, {}});
}

ScriptedTerminal& ScriptedTerminal::expectCursor(int row, int col, Where where) {
    auto check = [row, col](const ScriptedTerminal& t) -> std::string {
        bool hidden = t.cursorRow() < 0;
        // For a negative row only the hidden state counts and the column is ignored. Otherwise
        // both coordinates must match, which a hidden cursor cannot do, as its row is negative.
        if (row < 0 ? hidden : (t.cursorRow() == row && t.cursorCol() == col)) return {};
        return hidden ? "the cursor is hidden"
                      : "the cursor is at " + at(t.cursorRow(), t.cursorCol());
    };
    std::string what =
        row < 0 ? "expect the cursor hidden" : "expect the cursor at " + at(row, col);
    return add({Step::kCheck, what, where, {}, check, {}});
}

ScriptedTerminal& ScriptedTerminal::expectThat(std::string what, Predicate predicate, Where where) {
    auto check = [predicate = std::move(predicate)](const ScriptedTerminal& t) -> std::string {
        return predicate(t) ? std::string() : "it does not hold";
    };
    return add({Step::kCheck, "expect " + what, where, {}, check, {}});
}

ScriptedTerminal& ScriptedTerminal::call(Action action, Where where) {
    return add({Step::kCall, "call", where, {}, {}, std::move(action)});
}

void ScriptedTerminal::onFailure(std::function<void(const std::string&)> handler) {
    onFailure_ = std::move(handler);
}

void ScriptedTerminal::fail(const Step& step, const std::string& found) {
    onFailure_("script step " + std::to_string(step.number) + " (" + step.what + ", " +
               whereText(step.where) + ") failed: " + found + "\n" + screenDump());
}

// Throws directly rather than through the failure handler: a handler that returns would send
// next() on to read the front of an empty script.
void ScriptedTerminal::exhausted(const std::string& how) {
    throw ScriptExhausted("the script is exhausted after step " + std::to_string(added_) +
                          " while the program " + how + "\n" + screenDump());
}

void ScriptedTerminal::runChecks() {
    while (!steps_.empty() &&
           (steps_.front().kind == Step::kCheck || steps_.front().kind == Step::kCall)) {
        // The step leaves the queue before it runs, so a check whose failure throws is not met
        // again by finish(), and an action may itself use the script.
        Step step = std::move(steps_.front());
        steps_.pop_front();
        if (step.kind == Step::kCall) {
            step.action(*this);
            continue;
        }
        std::string found = step.check(*this);
        if (!found.empty()) fail(step, found);
    }
}

// Only the checks and actions ahead of the first input or idle step run here. If such a step
// remains, those behind it stay unrun, and the count in the message includes them.
void ScriptedTerminal::finish(Where where) {
    runChecks();
    if (steps_.empty()) return;
    const Step& s = steps_.front();
    onFailure_("the program ended with " + std::to_string(steps_.size()) +
               " script steps left, the first step " + std::to_string(s.number) + " (" + s.what +
               ", " + whereText(s.where) + "); finish() at " + whereText(where) + "\n" +
               screenDump());
}

InputEvent ScriptedTerminal::next(int timeoutMs) {
    idlePolls_ = 0;
    // Checks run again on every pass, so those placed after a skipped idle step still come before
    // the next input. No real time passes: a queued input is returned at once whatever the
    // timeout.
    for (;;) {
        runChecks();
        if (steps_.empty()) exhausted("waits for input");
        Step step = std::move(steps_.front());
        steps_.pop_front();
        if (step.kind == Step::kIdle) {
            if (timeoutMs >= 0) return {InputEvent::kNone, 0, 0, 0};
            continue;  // a wait without timeout sleeps through the idle time
        }
        InputEvent ev = step.event;
        if (ev.kind == InputEvent::kResize) {
            // The height changes only when the step is consumed, so canShow50() answers for the
            // old window until the program receives the event. Row and column are then cleared,
            // because they carried the height and width only within the script.
            terminalRows_ = ev.row;
            ev.row = 0;
            ev.col = 0;
        }
        return ev;
    }
}

// Checks in the way are stepped over and stay queued for next(). With a check, an idle step and a
// key in the script, the first poll removes the idle step and answers false, the second sees the
// key and answers true, and the check runs in the following next(). Any input step counts, a mouse
// event or a resize too.
bool ScriptedTerminal::keyWaiting() {
    for (const Step& s : steps_) {
        if (s.kind == Step::kInput) return true;
        if (s.kind == Step::kIdle) break;
    }
    // No input before the next idle step: this poll uses up that idle step,
    // so a polling loop moves through the script.
    for (auto it = steps_.begin(); it != steps_.end(); ++it) {
        if (it->kind == Step::kIdle) {
            steps_.erase(it);
            return false;
        }
    }
    // Reached only when neither input nor idle steps are left. The count restarts in next(), so
    // 10000 such polls answer false and the one after throws.
    if (++idlePolls_ > kMaxIdlePolls) exhausted("polls for a key that never comes");
    return false;
}

// A request for 50 rows on a shorter terminal quietly gives 25. The cursor is hidden along with
// the blanking, until the next draw() places it.
void ScriptedTerminal::setRows(int rows) {
    rows_ = (rows == 50 && canShow50()) ? 50 : 25;
    image_.assign(static_cast<std::size_t>(rows_) * kCols, Cell{});
    cursorRow_ = -1;
}

void ScriptedTerminal::draw(const std::vector<Cell>& image, int cursorRow, int cursorCol) {
    // The image must match the current height, 2000 cells for 25 rows or 4000 for 50, because
    // cell() computes its index from rows_ and kCols alone.
    if (image.size() != image_.size()) {
        throw std::invalid_argument("draw: the image has " + std::to_string(image.size()) +
                                    " cells, the screen " + std::to_string(image_.size()));
    }
    image_ = image;
    cursorRow_ = cursorRow;
    cursorCol_ = cursorCol;
    ++draws_;
}

const Cell& ScriptedTerminal::cell(int row, int col) const {
    if (row < 0 || row >= rows_ || col < 0 || col >= kCols) {
        throw std::out_of_range("cell " + at(row, col) + " lies outside the screen");
    }
    return image_[static_cast<std::size_t>(row) * kCols + col];
}

std::uint8_t ScriptedTerminal::attr(int row, int col) const {
    return cell(row, col).attr;
}
char32_t ScriptedTerminal::ch(int row, int col) const {
    return cell(row, col).ch;
}

// The length counts cells, so the result can hold fewer characters: a wide character's right half
// adds nothing, and combining marks follow their base. A range that begins on a right half omits
// that character.
std::string ScriptedTerminal::text(int row, int col, int len) const {
    std::string out;
    for (int c = col; c < col + len && c < kCols; ++c) {
        const Cell& x = cell(row, c);
        if (x.ch == kWideTail) continue;  // shown by the cell before
        appendUtf8(out, x.ch);
        for (char32_t m : x.marks)
            if (m) appendUtf8(out, m);
    }
    return out;
}

std::string ScriptedTerminal::rowText(int row) const {
    return text(row, 0, kCols);
}

bool ScriptedTerminal::find(std::string_view utf8, int& row, int& col) const {
    const std::string want = toUtf8(fromUtf8Nfc(utf8));
    int len = static_cast<int>(glyphCount(utf8));
    if (want.empty() || len > kCols) return false;
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c + len <= kCols; ++c) {
            // A match may not start on a wide character's right half. With wide characters at
            // columns 4-5 and 6-7, a search for the second would read two cells from 5, skip the
            // half, take the character at 6, and report column 5 instead of 6.
            if (ch(r, c) != kWideTail && text(r, c, len) == want) {
                row = r;
                col = c;
                return true;
            }
        }
    }
    return false;
}

std::string ScriptedTerminal::screenDump() const {
    std::string out = "screen, cursor " +
                      (cursorRow_ < 0 ? std::string("hidden") : at(cursorRow_, cursorCol_)) + ":\n";
    out += "   |";
    // The ruler marks each tenth column with its tens digit: 0 at column 0, 1 at 10, up to 7 at
    // 70. Its four-character lead matches the "%2d |" before each row, which keeps the digits
    // above their columns.
    for (int c = 0; c < kCols; ++c) out += c % 10 == 0 ? static_cast<char>('0' + c / 10 % 10) : ' ';
    out += "|\n";
    for (int r = 0; r < rows_; ++r) {
        char num[16];
        std::snprintf(num, sizeof num, "%2d |", r);
        out += num + rowText(r) + "|\n";
    }
    return out;
}

ScriptedTerminal& installScriptedTerminal(int rows) {
    auto t = std::make_unique<ScriptedTerminal>(rows);
    // The reference is taken before the pointer is moved away. It stays valid afterwards because
    // the move hands over ownership and leaves the object where it is.
    ScriptedTerminal& ref = *t;
    setTerminal(std::move(t));
    return ref;
}

}  // namespace rt
