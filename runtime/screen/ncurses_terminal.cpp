// The real terminal: ncursesw in any terminal. Output goes through ncurses
// (each cell's character and its combining marks in one of the 256 PC colour
// pairs; a wide character drawn once over its two cells). Where the locale
// is not UTF-8, lines and blocks fall back to the terminal's line drawing
// and any other character that is not ASCII shows as "?"; input is read as raw bytes (typed
// letters converted from the locale's character set) and decoded by InputDecoder, so the keys
// do not depend on terminfo's idea of them. The 80-column image stands at the
// top left of a larger window.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// ncurses wants the wide-character interfaces asked for before it is included.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <langinfo.h>
#include <ncurses.h>

#include "runtime/screen/input_charset.h"
#include "runtime/screen/input_decoder.h"
#include "runtime/screen/terminal.h"
#include "runtime/system/system.h"
#include "runtime/text/cp437.h"
#include "runtime/text/width.h"

namespace rt {
namespace {

constexpr int kCols = 80;
constexpr int kEscDelayMs = 50;
constexpr const char kMouseOn[] = "\x1b[?1000h\x1b[?1006h";
constexpr const char kMouseOff[] = "\x1b[?1006l\x1b[?1000l";
// Bracketed paste: the terminal marks a paste, so that it is not typing.
constexpr const char kPasteOn[] = "\x1b[?2004h";
constexpr const char kPasteOff[] = "\x1b[?2004l";
constexpr const char kTooSmall[] = "Kembatin needs a terminal of at least 80 columns and 25 rows";

// A resize, and SIGTERM, SIGHUP, SIGINT or SIGQUIT, are only noted by the
// handler, which
// wakes the input wait through this pipe; the work is done outside the
// handler, an end through the halt handlers once the program next waits
// for input. A program busy elsewhere (a cascade, a loop that reads no
// input) gets a few seconds to come to its wait, so that a transaction can
// end first; past them, or at a second signal, the end comes in a handler:
// the terminal gets back its modes and the sequences that undo ours, then
// _exit. The data files need nothing then: an interrupted write is rolled
// back from its journal when the file is next opened.
constexpr unsigned kEndGraceSeconds = 3;
int wakeFd[2] = {-1, -1};
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t endSignal = 0;
volatile std::sig_atomic_t waitingForInput = 0;
// Set while the program's screen and modes are on the terminal, not while a
// shell or command of F12 has it.
volatile std::sig_atomic_t terminalHeld = 0;
volatile std::sig_atomic_t continued = 0;

// What the handler writes and sets, made before it can be needed.
termios shellModes{};
volatile std::sig_atomic_t haveShellModes = 0;
char resetText[256];
volatile std::sig_atomic_t resetLength = 0;
// What takes the terminal again after a stop: the alternate screen, mouse
// reporting and bracketed paste.
char takeText[128];
volatile std::sig_atomic_t takeLength = 0;

template <std::size_t N>
void addText(char (&text)[N], std::size_t& n, const char* s) {
    if (!s || s == reinterpret_cast<const char*>(-1)) return;
    std::size_t len = std::strlen(s);
    if (n + len > N) return;
    std::memcpy(text + n, s, len);
    n += len;
}
void addReset(std::size_t& n, const char* s) { addText(resetText, n, s); }

// Mouse reporting and bracketed paste off, plain colours, the cursor shown,
// the screen the shell had (the terminal's own sequences where it has them).
void prepareReset() {
    std::size_t n = 0;
    addReset(n, kMouseOff);
    addReset(n, "\x1b[?2004l");
    addReset(n, tigetstr(const_cast<char*>("sgr0")));
    addReset(n, tigetstr(const_cast<char*>("cnorm")));
    addReset(n, tigetstr(const_cast<char*>("rmcup")));
    resetLength = static_cast<std::sig_atomic_t>(n);
    n = 0;
    addText(takeText, n, tigetstr(const_cast<char*>("smcup")));
    addText(takeText, n, kMouseOn);
    addText(takeText, n, kPasteOn);
    takeLength = static_cast<std::sig_atomic_t>(n);
}

// Only what is safe inside a signal handler.
// Writes the bytes to the terminal, through interruptions; safe inside a
// signal handler.
void writeBytes(const char* p, std::size_t left) {
    while (left > 0) {
        ssize_t w = write(STDOUT_FILENO, p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        left -= static_cast<std::size_t>(w);
    }
}

[[noreturn]] void endAtOnce(int sig) {
    if (haveShellModes) tcsetattr(STDIN_FILENO, TCSANOW, &shellModes);
    writeBytes(resetText, static_cast<std::size_t>(resetLength));
    _exit(128 + sig);
}

void wake() {
    if (wakeFd[1] >= 0) {
        char b = 0;
        (void)!write(wakeFd[1], &b, 1);
    }
}

void onSignal(int sig) {
    int saved = errno;
    if ((sig == SIGINT || sig == SIGQUIT) && !terminalHeld) {
        // Typed in the shell of F12 (the program's own terminal modes never
        // make these keys signals): for the shell, not for the program.
    } else if (sig == SIGWINCH) {
        resized = 1;
    } else if (sig == SIGALRM) {
        if (endSignal) endAtOnce(endSignal);
    } else if (endSignal) {
        endAtOnce(sig);
    } else {
        endSignal = sig;
        if (!waitingForInput) alarm(kEndGraceSeconds);
    }
    wake();
    errno = saved;
}

struct sigaction stopAction {};

// A stop (Ctrl+Z in the shell's modes, or kill -TSTP) hands the terminal
// back as the shell had it before the program stops, busy or not, and takes
// it again when it continues; the screen is drawn anew once the program
// next waits for input. While F12's shell has the terminal it stays the
// shell's.
void onStop(int) {
    int saved = errno;
    const bool held = terminalHeld;
    termios programModes{};
    bool haveProgramModes = false;
    if (held) {
        haveProgramModes = tcgetattr(STDIN_FILENO, &programModes) == 0;
        writeBytes(resetText, static_cast<std::size_t>(resetLength));
        if (haveShellModes) tcsetattr(STDIN_FILENO, TCSADRAIN, &shellModes);
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, nullptr);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    raise(SIGTSTP);
    // Continued.
    sigprocmask(SIG_BLOCK, &tstp, nullptr);
    sigaction(SIGTSTP, &stopAction, nullptr);
    if (held && terminalHeld) {
        if (haveProgramModes) tcsetattr(STDIN_FILENO, TCSADRAIN, &programModes);
        writeBytes(takeText, static_cast<std::size_t>(takeLength));
        continued = 1;
        wake();
    }
    errno = saved;
}

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void writeAll(const char* s) { writeBytes(s, std::strlen(s)); }

// PC colour numbers (blue before red) to curses colour numbers.
constexpr std::array<short, 8> kCursesColour = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                                COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                                COLOR_YELLOW, COLOR_WHITE};

class NcursesTerminal;
NcursesTerminal* live = nullptr;

class NcursesTerminal : public Terminal {
  public:
    NcursesTerminal() {
        if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
            throw std::runtime_error("Kembatin must be started in a terminal");
        }
        std::setlocale(LC_ALL, "");
        if (tcgetattr(STDIN_FILENO, &shellModes) == 0) haveShellModes = 1;
        // Close-on-exec: the shell and the commands the program starts never
        // inherit the wake-up pipe.
        if (pipe2(wakeFd, O_NONBLOCK | O_CLOEXEC) != 0) wakeFd[0] = wakeFd[1] = -1;
        const char* codeset = nl_langinfo(CODESET);
        utf8_ = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
        if (!inputIsUtf8(codeset)) {
            fromCharset_ = std::make_unique<CharsetToUtf8>(codeset);
            if (!fromCharset_->ok()) fromCharset_.reset();
        }
        // Installed before ncurses starts, so that ncurses leaves SIGWINCH to us.
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        for (int sig : {SIGWINCH, SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGALRM})
            sigaction(sig, &sa, nullptr);
        stopAction.sa_handler = onStop;
        sigemptyset(&stopAction.sa_mask);
        sigaction(SIGTSTP, &stopAction, nullptr);

        screen_ = newterm(nullptr, stdout, stdin);
        if (!screen_) throw std::runtime_error("the terminal type is unknown to ncurses");
        raw();
        noecho();
        nonl();
        keypad(stdscr, FALSE);  // the decoder reads the raw bytes
        set_escdelay(kEscDelayMs);
        setupColours();
        prepareReset();
        writeAll(kMouseOn);
        writeAll(kPasteOn);
        terminalHeld = 1;
        live = this;
        atHalt([] {
            if (live) live->restore();
        });
        image_.assign(static_cast<std::size_t>(rows_) * kCols, Cell{});
        redrawAll();
    }

    ~NcursesTerminal() override {
        restore();
        if (live == this) live = nullptr;
        if (screen_) delscreen(screen_);
    }

    int rows() const override { return rows_; }
    int cols() const override { return kCols; }
    bool canShow50() const override { return LINES >= 50 && COLS >= kCols; }

    void setRows(int rows) override {
        rows_ = (rows == 50 && canShow50()) ? 50 : 25;
        image_.assign(static_cast<std::size_t>(rows_) * kCols, Cell{});
        redrawAll();
    }

    void draw(const std::vector<Cell>& image, int cursorRow, int cursorCol) override {
        if (image.size() != image_.size()) return;
        image_ = image;
        cursorRow_ = cursorRow;
        cursorCol_ = cursorCol;
        if (ended_ || suspended_) return;
        if (tooSmall()) {
            showTooSmall();
            return;
        }
        for (int r = 0; r < rows_; ++r) {
            const std::size_t row = static_cast<std::size_t>(r) * kCols;
            for (int c = 0; c < kCols; ++c) {
                std::size_t i = row + c;
                // A wide character is drawn from its left cell, also when only
                // its right half changed.
                bool wide = c + 1 < kCols && image_[i + 1].ch == kWideTail;
                bool changed = !shownValid_ || shown_[i] != image_[i] ||
                               (wide && shown_[i + 1] != image_[i + 1]);
                if (!changed) continue;
                if (image_[i].ch == kWideTail) {
                    // A right half whose left half is not a wide character.
                    if (c == 0 || image_[i - 1].ch == kWideTail || !wideAt(i - 1))
                        putCell(r, c, Cell{U' ', image_[i].attr}, false);
                } else {
                    putCell(r, c, image_[i], wide);
                }
                shown_[i] = image_[i];
                if (wide) shown_[i + 1] = image_[i + 1];
            }
        }
        shownValid_ = true;
        placeCursor();
        refresh();
    }

    InputEvent next(int timeoutMs) override {
        std::int64_t deadline = timeoutMs < 0 ? -1 : nowMs() + timeoutMs;
        for (;;) {
            handleSignals();
            if (!tooSmall() && !queue_.empty()) {
                InputEvent ev = queue_.front();
                queue_.pop_front();
                return ev;
            }
            if (decodeOne(false)) continue;
            if (resizePending_ && !tooSmall()) {
                resizePending_ = false;
                return {InputEvent::kResize, 0, 0, 0};
            }
            int wait = -1;
            if (deadline >= 0)
                wait = static_cast<int>(std::max<std::int64_t>(0, deadline - nowMs()));
            // A sequence has begun: after the ESC delay it is read as it stands.
            bool partial = !decoder_.empty();
            if (partial && (wait < 0 || wait > kEscDelayMs)) wait = kEscDelayMs;
            bool came = readInput(wait);
            if (watchReady_) {
                watchReady_ = false;
                if (!came || decoder_.empty()) return {InputEvent::kNone, 0, 0, 0};
            }
            if (!came) {
                if (partial) {
                    decodeOne(true);
                    continue;
                }
                if (deadline >= 0 && nowMs() >= deadline) return {InputEvent::kNone, 0, 0, 0};
            }
        }
    }

    void watchDescriptor(int fd) override {
        watchFd_ = fd;
        watchReady_ = false;
    }

    bool keyWaiting() override {
        handleSignals();
        readInput(0);
        while (decodeOne(!decoder_.empty() && nowMs() - lastByteMs_ >= kEscDelayMs)) {
        }
        return !queue_.empty() && !tooSmall();
    }

    void suspend() override {
        if (suspended_ || ended_) return;
        terminalHeld = 0;
        writeAll(kPasteOff);
        writeAll(kMouseOff);
        endwin();
        suspended_ = true;
    }

    void resume() override {
        if (!suspended_ || ended_) return;
        suspended_ = false;
        reset_prog_mode();
        writeAll(kMouseOn);
        writeAll(kPasteOn);
        terminalHeld = 1;
        redrawAll();
    }

    void beep() override {
        if (!ended_ && !suspended_) ::beep();
    }

    void restore() {
        if (ended_) return;
        ended_ = true;
        terminalHeld = 0;
        if (!suspended_) {
            writeAll(kPasteOff);
            writeAll(kMouseOff);
            endwin();
        }
    }

  private:
    enum class Colours { kFull, kEight, kNone };

    void setupColours() {
        // NO_COLOR, set to anything, asks for the rendering of a terminal
        // without colours.
        if (getEnv("NO_COLOR") || !has_colors() || start_color() != OK) {
            colours_ = Colours::kNone;
            return;
        }
        if (COLORS >= 16 && COLOR_PAIRS > 256) {
            colours_ = Colours::kFull;
            // Pair 0 cannot be changed, so attribute 0x00 uses pair 256.
            for (int a = 0; a < 256; ++a) {
                int fg = kCursesColour[a & 7] + ((a & 0x08) ? 8 : 0);
                int bg = kCursesColour[(a >> 4) & 7] + ((a & 0x80) ? 8 : 0);
                init_extended_pair(a == 0 ? 256 : a, fg, bg);
            }
        } else if (COLOR_PAIRS >= 64) {
            colours_ = Colours::kEight;
            // Numbered so that grey on black, the PC's normal colour, is
            // pair 0, the terminal's own default.
            for (int bg = 0; bg < 8; ++bg) {
                for (int fg = 0; fg < 8; ++fg) {
                    int pair = eightPair(fg, bg);
                    if (pair != 0) init_pair(pair, kCursesColour[fg], kCursesColour[bg]);
                }
            }
        } else {
            colours_ = Colours::kNone;
        }
    }

    static int eightPair(int fg, int bg) { return bg * 8 + (7 - fg); }

    bool wideAt(std::size_t i) const {
        return i + 1 < image_.size() && image_[i + 1].ch == kWideTail &&
               cellWidth(image_[i].ch) == 2;
    }

    // The line-drawing character that stands for `u` in a terminal that is
    // not UTF-8; 0 for none.
    static chtype lineDrawing(char32_t u) {
        switch (u) {
            case U'─': case U'═': return ACS_HLINE;
            case U'│': case U'║': return ACS_VLINE;
            case U'┌': case U'╔': case U'╒': case U'╓': return ACS_ULCORNER;
            case U'┐': case U'╗': case U'╕': case U'╖': return ACS_URCORNER;
            case U'└': case U'╚': case U'╘': case U'╙': return ACS_LLCORNER;
            case U'┘': case U'╝': case U'╛': case U'╜': return ACS_LRCORNER;
            case U'├': case U'╠': case U'╞': case U'╟': return ACS_LTEE;
            case U'┤': case U'╣': case U'╡': case U'╢': return ACS_RTEE;
            case U'┬': case U'╦': case U'╤': case U'╥': return ACS_TTEE;
            case U'┴': case U'╩': case U'╧': case U'╨': return ACS_BTEE;
            case U'┼': case U'╬': case U'╪': case U'╫': return ACS_PLUS;
            case U'█': case U'▀': case U'▄': case U'▌': case U'▐': case U'■': return ACS_BLOCK;
            case U'░': return ACS_BOARD;
            case U'▒': case U'▓': return ACS_CKBOARD;
            case U'↑': case U'▲': return ACS_UARROW;
            case U'↓': case U'▼': return ACS_DARROW;
            case U'←': case U'◄': return ACS_LARROW;
            case U'→': case U'►': return ACS_RARROW;
            case U'·': case U'∙': case U'•': return ACS_BULLET;
            case U'°': return ACS_DEGREE;
            case U'±': return ACS_PLMINUS;
            case U'≤': return ACS_LEQUAL;
            case U'≥': return ACS_GEQUAL;
            case U'π': return ACS_PI;
            case U'£': return ACS_STERLING;
            case U'♦': return ACS_DIAMOND;
            default: return 0;
        }
    }

    void putCell(int r, int c, Cell cell, bool wide) {
        attr_t attrs = A_NORMAL;
        int pair = 0;
        int fg = cell.attr & 0x0F, bg = cell.attr >> 4;
        switch (colours_) {
            case Colours::kFull:
                pair = cell.attr == 0 ? 256 : cell.attr;
                break;
            case Colours::kEight:
                pair = eightPair(fg & 7, bg & 7);
                if (fg & 8) attrs |= A_BOLD;
                break;
            case Colours::kNone:
                if (cell.mono == Mono::kHighlight || (cell.mono == Mono::kByColour && (bg == 7 || bg >= 9)))
                    attrs |= A_REVERSE;
                if (fg & 8) attrs |= A_BOLD;
                break;
        }
        if (!utf8_ && cell.ch >= 0x7F) {
            // Only ASCII and the line drawing show in another locale.
            chtype acs = lineDrawing(cell.ch);
            attr_set(attrs, static_cast<short>(pair < 256 ? pair : 0), &pair);
            mvaddch(r, c, acs ? acs : static_cast<chtype>('?'));
            if (wide && c + 1 < kCols) mvaddch(r, c + 1, ' ');
            attr_set(A_NORMAL, 0, nullptr);
            return;
        }
        static_assert(kCellMarks + 1 <= CCHARW_MAX, "a cell's marks fit a cchar_t");
        wchar_t wch[kCellMarks + 2] = {static_cast<wchar_t>(cell.ch < 0x20 ? U' ' : cell.ch)};
        if (!wide && cellWidth(cell.ch) == 2) wch[0] = L' ';  // half of it would show
        int k = 1;
        for (char32_t m : cell.marks)
            if (m) wch[k++] = static_cast<wchar_t>(m);
        cchar_t cc;
        setcchar(&cc, wch, attrs, static_cast<short>(pair < 256 ? pair : 0), &pair);
        mvadd_wch(r, c, &cc);
    }

    void placeCursor() {
        if (cursorRow_ < 0 || cursorRow_ >= rows_ || cursorCol_ < 0 || cursorCol_ >= kCols) {
            curs_set(0);
        } else {
            curs_set(1);
            move(cursorRow_, cursorCol_);
        }
    }

    bool tooSmall() const { return LINES < rows_ || COLS < kCols; }

    void showTooSmall() {
        erase();
        shownValid_ = false;
        curs_set(0);
        // The message whole, wrapped at blanks to the width there is.
        std::string_view rest = kTooSmall;
        const std::size_t width = static_cast<std::size_t>(std::max(COLS, 1));
        for (int row = 0; !rest.empty() && row < LINES; ++row) {
            std::size_t take = rest.size();
            if (take > width) {
                std::size_t blank = rest.substr(0, width + 1).rfind(' ');
                take = (blank == std::string_view::npos || blank == 0) ? width : blank;
            }
            mvaddnstr(row, 0, rest.data(), static_cast<int>(take));
            rest.remove_prefix(take);
            while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        }
        refresh();
    }

    void redrawAll() {
        if (ended_ || suspended_) return;
        clearok(curscr, TRUE);
        erase();
        shown_.assign(image_.size(), Cell{});
        shownValid_ = false;
        draw(std::vector<Cell>(image_), cursorRow_, cursorCol_);
        if (!tooSmall()) refresh();
    }

    void handleSignals() {
        if (endSignal) {
            int sig = endSignal;
            endSignal = 0;
            halt(128 + sig);
        }
        if (continued) {
            continued = 0;
            // The terminal showed the cursor while the program was stopped.
            curs_set(1);
            redrawAll();
        }
        if (resized) {
            resized = 0;
            struct winsize ws {};
            if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
                resizeterm(ws.ws_row, ws.ws_col);
            }
            redrawAll();
            resizePending_ = true;
        }
    }

    // Reads what the terminal has sent, waiting at most `waitMs` (< 0: for
    // ever) for the first byte. False when nothing came.
    bool readInput(int waitMs) {
        pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {wakeFd[0], POLLIN, 0}, {watchFd_, POLLIN, 0}};
        waitingForInput = 1;
        int n = poll(fds, 3, waitMs);
        waitingForInput = 0;
        if (endSignal) handleSignals();  // one that came during the poll ends the program here
        if (n <= 0) return false;
        if (watchFd_ >= 0 && (fds[2].revents & (POLLIN | POLLERR | POLLHUP))) watchReady_ = true;
        if (wakeFd[0] >= 0 && (fds[1].revents & POLLIN)) {
            char drain[64];
            while (read(wakeFd[0], drain, sizeof drain) > 0) {
            }
        }
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return true;
        char buf[512];
        ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
            // The terminal is gone: nothing will ever be typed again.
            halt(128 + SIGHUP);
        }
        if (got > 0) {
            std::string_view bytes(buf, static_cast<std::size_t>(got));
            if (fromCharset_)
                decoder_.feed(fromCharset_->convert(bytes));
            else
                decoder_.feed(bytes);
            lastByteMs_ = nowMs();
        }
        return true;
    }

    // Moves one event from the decoder into the queue; false when the
    // decoder has none ready.
    bool decodeOne(bool timedOut) {
        for (;;) {
            auto r = decoder_.take(nowMs(), timedOut);
            switch (r.kind) {
                case InputDecoder::Result::kEmpty:
                case InputDecoder::Result::kNeedMore:
                    return false;
                case InputDecoder::Result::kRefused:
                    beep();
                    continue;
                case InputDecoder::Result::kEvent:
                    break;
            }
            InputEvent ev = r.event;
            if (ev.kind == InputEvent::kMouse &&
                (ev.row < 0 || ev.row >= rows_ || ev.col < 0 || ev.col >= kCols)) {
                continue;  // beside the image
            }
            queue_.push_back(ev);
            return true;
        }
    }

    SCREEN* screen_ = nullptr;
    Colours colours_ = Colours::kNone;
    int rows_ = 25;
    std::vector<Cell> image_;
    std::vector<Cell> shown_;
    bool shownValid_ = false;
    bool utf8_ = true;  // the locale's character set is UTF-8
    // What the terminal sends in the locale's character set, when that is
    // not UTF-8, is converted before it is decoded.
    std::unique_ptr<CharsetToUtf8> fromCharset_;
    int cursorRow_ = -1, cursorCol_ = 0;
    bool suspended_ = false;
    bool ended_ = false;
    bool resizePending_ = false;
    InputDecoder decoder_;
    std::int64_t lastByteMs_ = 0;
    int watchFd_ = -1;
    bool watchReady_ = false;
    // Events decoded but not yet handed out, kept while the window is too
    // small so that nothing typed is lost.
    std::deque<InputEvent> queue_;
};

}  // namespace

std::unique_ptr<Terminal> makeNcursesTerminal() {
    return std::make_unique<NcursesTerminal>();
}

}  // namespace rt
