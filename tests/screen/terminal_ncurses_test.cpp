// The ncurses back end inside a real terminal: this test program starts
// itself in a tmux window, running the demo below, types at it with
// send-keys and reads the window back with capture-pane.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "runtime/screen/keys.h"
#include "runtime/screen/terminal.h"
#include "runtime/system/system.h"
#include "runtime/text/unicode.h"
#include "runtime/text/width.h"

namespace rt {
namespace {

void put(std::vector<Cell>& image, int row, int col, std::string_view utf8, std::uint8_t attr) {
    for (char32_t u : fromUtf8(utf8)) {
        if (col >= 80) break;
        image[row * 80 + col++] = Cell{u, attr};
        if (cellWidth(u) == 2 && col < 80) image[row * 80 + col++] = Cell{kWideTail, attr};
    }
}

// What this program runs inside tmux, started by the tests below with
// KEM_TERMINAL_DEMO set: shows a test card, then writes one line per event
// from row 5 on, until 'q'.
void runDemo() {
    auto t = makeNcursesTerminal();
    // Registered after the terminal's own handler, so it runs before it.
    if (const char* log = std::getenv("KEM_TERMINAL_DEMO_LOG")) {
        std::string path = log;
        atHalt([path] { std::ofstream(path) << "halted\n"; });
    }
    std::vector<Cell> image(80 * 25);
    put(image, 0, 0, "Kembatin ☺♥♪►░▒▓█╔═╗│└┘ é", 0x1E);
    put(image, 1, 0, "bright background", 0xCF);
    put(image, 2, 0, "grey", 0x07);
    t->draw(image, 3, 4);
    for (int line = 5;; line = line < 24 ? line + 1 : 5) {
        InputEvent ev = t->next(-1);
        std::string text;
        if (ev.kind == InputEvent::kKey) {
            if (ev.key == 'q') break;
            if (ev.key == '%') {  // busy, as a loop that never reads input
                put(image, 4, 0, "busy", 0x07);
                t->draw(image, 3, 4);
                std::atomic<unsigned long> spin{0};
                for (;;) spin.fetch_add(1, std::memory_order_relaxed);
            }
            if (ev.key == '!') {  // a shell in between, as the DOS shell entry runs one
                t->suspend();
                (void)!std::system("clear; echo in the shell; sleep 0.5");
                t->resume();
            }
            text = "key " + std::to_string(ev.key);
        } else if (ev.kind == InputEvent::kMouse) {
            text = "mouse " + std::to_string(ev.key) + " " + std::to_string(ev.row) + " " +
                   std::to_string(ev.col);
        } else if (ev.kind == InputEvent::kResize) {
            text = "resize";
        } else if (ev.kind == InputEvent::kPaste) {
            text = "paste " + ev.text;
        }
        put(image, line, 0, std::string(40, ' '), 0x07);
        put(image, line, 0, text, 0x07);
        t->draw(image, 3, 4);
    }
}

// Started with KEM_TERMINAL_DEMO, the program is the demo, not the test
// runner: it runs before the runner starts and ends the process.
const bool kRunsAsDemo = [] {
    if (!std::getenv("KEM_TERMINAL_DEMO")) return false;
    runDemo();
    std::exit(0);
}();

class Tmux {
  public:
    // `tag` tells apart servers one test starts one after the other: a server
    // still ending refuses a new session on its socket.
    explicit Tmux(const std::string& tag = "")
        : socket_("kemterm" + std::to_string(getpid()) + tag) {}
    ~Tmux() { run("kill-server"); }
    int run(const std::string& args, std::string* out = nullptr) {
        std::string cmd = "tmux -L " + socket_ + " -f /dev/null " + args + " 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return -1;
        std::string text;
        char buf[4096];
        while (std::size_t n = fread(buf, 1, sizeof buf, p)) text.append(buf, n);
        if (out) *out = text;
        return pclose(p);
    }
    std::string pane(bool colours = false) {
        std::string out;
        run(std::string("capture-pane -p") + (colours ? " -e" : "") + " -t kem", &out);
        return out;
    }
    // Waits until the pane shows `text`.
    bool waitFor(const std::string& text) {
        for (int i = 0; i < 100; ++i) {
            if (pane().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void keys(const std::string& args) {
        run("send-keys -t kem " + args);
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }

  private:
    std::string socket_;
};

std::string selfPath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// Starts the demo in a new tmux window of 80 x 25 under `term`.
bool startDemo(Tmux& tmux, const std::string& term, const std::string& env = "") {
    int rc = tmux.run("new-session -d -s kem -x 80 -y 25 \"env KEM_TERMINAL_DEMO=1 TERM=" + term +
                      " " + env + " " + selfPath() + "\"");
    return rc == 0 && tmux.waitFor("Kembatin");
}

std::string line(const std::string& text, int n) {
    std::size_t from = 0;
    for (int i = 0; i < n && from != std::string::npos; ++i) {
        from = text.find('\n', from);
        if (from != std::string::npos) ++from;
    }
    if (from == std::string::npos) return {};
    return text.substr(from, text.find('\n', from) - from);
}

bool haveTmux() {
    return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

TEST(NcursesTerminal, ColoursOnEachKindOfTerminal) {
    if (!haveTmux()) GTEST_SKIP() << "no tmux";
    // What tmux records for row 0 (yellow on blue, 0x1E) and row 1 (bright
    // white on light red, 0xCF).
    struct Case {
        const char* term;
        std::vector<std::string> row0, row1;
    } cases[] = {
        {"tmux-256color", {"\x1b[93m", "\x1b[44m"}, {"\x1b[97m", "\x1b[101m"}},
        // Eight colours: bright foreground as bold, the background's bright bit dropped.
        {"xterm", {"\x1b[1m", "\x1b[33m", "\x1b[44m"}, {"\x1b[37m", "\x1b[41m"}},
        // No colours: reverse video where the background is light.
        {"vt100", {"\x1b[1m"}, {"\x1b[7m"}},
    };
    for (const auto& tc : cases) {
        Tmux tmux;
        ASSERT_TRUE(startDemo(tmux, tc.term)) << tc.term << "\n" << tmux.pane();
        EXPECT_NE(tmux.pane().find("Kembatin ☺♥♪►░▒▓█╔═╗│└┘ é"), std::string::npos) << tc.term;
        std::string coloured = tmux.pane(true);
        for (const auto& want : tc.row0)
            EXPECT_NE(line(coloured, 0).find(want), std::string::npos) << tc.term << " row 0";
        for (const auto& want : tc.row1)
            EXPECT_NE(line(coloured, 1).find(want), std::string::npos) << tc.term << " row 1";
        if (std::string(tc.term) == "vt100") {
            EXPECT_EQ(line(coloured, 0).find("\x1b[7m"), std::string::npos) << "dark background";
        }
        tmux.keys("q");
    }
}

TEST(NcursesTerminal, EndsCleanlyOnSigterm) {
    if (!haveTmux()) GTEST_SKIP() << "no tmux";
    Tmux tmux;
    std::string log = "/tmp/kemterm-halt-" + std::to_string(getpid());
    std::remove(log.c_str());
    ASSERT_TRUE(startDemo(tmux, "tmux-256color", "KEM_TERMINAL_DEMO_LOG=" + log)) << tmux.pane();
    ASSERT_EQ(tmux.run("set -t kem remain-on-exit on"), 0);
    std::string pid;
    tmux.run("display -p -t kem '#{pane_pid}'", &pid);
    ASSERT_FALSE(pid.empty());
    ASSERT_EQ(kill(std::stoi(pid), SIGTERM), 0);
    std::string dead;
    for (int i = 0; i < 100 && dead != "1\n"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        tmux.run("display -p -t kem '#{pane_dead}'", &dead);
    }
    ASSERT_EQ(dead, "1\n") << tmux.pane();
    // Ended through the halt handlers, out of the alternate screen, mouse
    // reporting off. (tmux does not always learn the exit status in time.)
    std::string modes;
    tmux.run("display -p -t kem '#{alternate_on} #{mouse_any_flag}'", &modes);
    EXPECT_EQ(modes, "0 0\n");
    std::string halted;
    std::getline(std::ifstream(log), halted);
    EXPECT_EQ(halted, "halted");
    std::remove(log.c_str());
}

// SIGTERM and SIGHUP end a program that is busy, not waiting for input (after
// the few seconds it gets to come to its wait), with exit code 128 + the
// signal and the terminal given back.
TEST(NcursesTerminal, EndsOnSigtermAndSighupWhileBusy) {
    if (!haveTmux()) GTEST_SKIP() << "no tmux";
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        Tmux tmux("-" + std::to_string(sig));
        std::string status = "/tmp/kemterm-status-" + std::to_string(getpid());
        std::remove(status.c_str());
        ASSERT_EQ(tmux.run("new-session -d -s kem -x 80 -y 25 \"env KEM_TERMINAL_DEMO=1 "
                           "TERM=tmux-256color " +
                           selfPath() + "; echo \\$? > " + status + "; sleep 30\""),
                  0);
        ASSERT_TRUE(tmux.waitFor("Kembatin")) << tmux.pane();
        tmux.keys("%");
        ASSERT_TRUE(tmux.waitFor("busy")) << tmux.pane();
        std::string pid;
        tmux.run("display -p -t kem '#{pane_pid}'", &pid);
        ASSERT_FALSE(pid.empty());
        // The demo is the only child of the pane's shell.
        std::string child;
        FILE* p = popen(("pgrep -P " + pid).c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buf[64] = {};
        if (fgets(buf, sizeof buf, p)) child = buf;
        pclose(p);
        ASSERT_FALSE(child.empty());
        ASSERT_EQ(kill(std::stoi(child), sig), 0);
        std::string code;
        for (int i = 0; i < 200 && code.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::getline(std::ifstream(status), code);
        }
        EXPECT_EQ(code, std::to_string(128 + sig)) << tmux.pane();
        std::string modes;
        tmux.run("display -p -t kem '#{alternate_on} #{mouse_any_flag}'", &modes);
        EXPECT_EQ(modes, "0 0\n");
        std::remove(status.c_str());
    }
}

std::string demoPid(Tmux& tmux) {
    std::string pid;
    tmux.run("display -p -t kem '#{pane_pid}'", &pid);
    if (pid.empty()) return {};
    std::string child;
    FILE* p = popen(("pgrep -P " + pid).c_str(), "r");
    if (!p) return {};
    char buf[64] = {};
    if (fgets(buf, sizeof buf, p)) child = buf;
    pclose(p);
    while (!child.empty() && child.back() == '\n') child.pop_back();
    return child;
}

char processState(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

// SIGINT and SIGQUIT come only from kill (the keys are the program's own in
// its raw modes) and end the program as SIGTERM does.
TEST(NcursesTerminal, EndsOnSigintAndSigquitAsOnSigterm) {
    if (!haveTmux()) GTEST_SKIP() << "no tmux";
    for (int sig : {SIGINT, SIGQUIT}) {
        SCOPED_TRACE(sig);
        Tmux tmux("-" + std::to_string(sig));
        std::string status = "/tmp/kemterm-status-" + std::to_string(getpid());
        std::remove(status.c_str());
        ASSERT_EQ(tmux.run("new-session -d -s kem -x 80 -y 25 \"env KEM_TERMINAL_DEMO=1 "
                           "TERM=tmux-256color " +
                           selfPath() + "; echo \\$? > " + status + "; sleep 30\""),
                  0);
        ASSERT_TRUE(tmux.waitFor("Kembatin")) << tmux.pane();
        std::string child = demoPid(tmux);
        ASSERT_FALSE(child.empty());
        ASSERT_EQ(kill(std::stoi(child), sig), 0);
        std::string code;
        for (int i = 0; i < 100 && code.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::getline(std::ifstream(status), code);
        }
        EXPECT_EQ(code, std::to_string(128 + sig)) << tmux.pane();
        std::string modes;
        tmux.run("display -p -t kem '#{alternate_on} #{mouse_any_flag}'", &modes);
        EXPECT_EQ(modes, "0 0\n");
        std::remove(status.c_str());
    }
}

// A stop gives the terminal back before the program stops; going on takes
// it again and draws the screen anew. The demo runs as a job of an
// interactive shell, as a user runs it, so that Ctrl+Z and fg work.
TEST(NcursesTerminal, StopGivesTheTerminalBackAndContinueTakesItAgain) {
    if (!haveTmux()) GTEST_SKIP() << "no tmux";
    if (std::system("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "no bash";
    Tmux tmux;
    ASSERT_EQ(tmux.run("new-session -d -s kem -x 80 -y 25 "
                       "\"env PS1='shell> ' bash --norc --noprofile -i\""),
              0);
    ASSERT_TRUE(tmux.waitFor("shell>")) << tmux.pane();
    tmux.keys("'env KEM_TERMINAL_DEMO=1 TERM=tmux-256color " + selfPath() + "' Enter");
    ASSERT_TRUE(tmux.waitFor("Kembatin")) << tmux.pane();
    std::string child = demoPid(tmux);
    ASSERT_FALSE(child.empty());
    auto modes = [&] {
        std::string m;
        tmux.run("display -p -t kem '#{alternate_on} #{mouse_any_flag}'", &m);
        return m;
    };
    ASSERT_EQ(modes(), "1 1\n");

    ASSERT_EQ(kill(std::stoi(child), SIGTSTP), 0);
    for (int i = 0; i < 100 && processState(child) != 'T'; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(processState(child), 'T');
    EXPECT_TRUE(tmux.waitFor("Stopped")) << tmux.pane();
    EXPECT_EQ(modes(), "0 0\n");
    EXPECT_EQ(tmux.pane().find("Kembatin"), std::string::npos) << tmux.pane();

    tmux.keys("fg Enter");
    EXPECT_TRUE(tmux.waitFor("Kembatin")) << tmux.pane();
    EXPECT_EQ(modes(), "1 1\n");
    // Keys reach it again in its own modes: Ctrl+C is a key, not a signal.
    tmux.keys("C-c");
    EXPECT_TRUE(tmux.waitFor("key " + std::to_string(kCtrlKeyBase + 'C'))) << tmux.pane();
    tmux.keys("q");
}

TEST(NcursesTerminal, OutsideAUtf8LocaleLinesAndBlocksFallBackToLineDrawing) {
    if (!haveTmux()) GTEST_SKIP() << "no tmux";
    Tmux tmux;
    ASSERT_TRUE(startDemo(tmux, "tmux-256color", "LANG=C LC_ALL=C")) << tmux.pane();
    // Shades, the block, frames and the arrow in the alternate character set
    // (shifted out and in); the smileys, the note and é as "?".
    std::string row = line(tmux.pane(true), 0);
    EXPECT_NE(row.find("Kembatin ???\x0e+haa0lqkxmj\x0f ?"), std::string::npos) << row;
    tmux.keys("q");
}

// In a Latin-1 locale the terminal sends ü as the one byte 0xFC: it is
// the key of ü, not a stray byte. The locale is made for the test in a
// folder of its own, as a fresh machine has none but C.
TEST(NcursesTerminal, OutsideAUtf8LocaleTypedLettersAreReadInItsCharacterSet) {
    if (!haveTmux()) GTEST_SKIP() << "no tmux";
    char folder[] = "/tmp/kemlocaleXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string locales = folder;
    ASSERT_EQ(std::system(("localedef -i en_US -f ISO-8859-1 " + locales +
                           "/en_US.ISO-8859-1 >/dev/null 2>&1")
                              .c_str()),
              0)
        << "localedef could not make en_US.ISO-8859-1";
    Tmux tmux;
    ASSERT_TRUE(startDemo(tmux, "tmux-256color",
                          "LOCPATH=" + locales + " LC_ALL=en_US.ISO-8859-1"))
        << tmux.pane();
    tmux.keys("-H fc");        // ü
    tmux.keys("-H e9 41");     // é A
    tmux.keys("-H 1b 5b 41");  // Up, an escape sequence as ever
    ASSERT_TRUE(tmux.waitFor("key " + std::to_string(kUpKey))) << tmux.pane();
    const std::string screen = tmux.pane();
    std::size_t pos = 0;
    for (int key : {0xFC, 0xE9, int('A'), int(kUpKey)}) {
        std::size_t at = screen.find("key " + std::to_string(key) + "\n", pos);
        EXPECT_NE(at, std::string::npos) << "missing, in order: key " << key << "\n" << screen;
        if (at != std::string::npos) pos = at;
    }
    tmux.keys("q");
    (void)!std::system(("rm -rf " + locales).c_str());
}

TEST(NcursesTerminal, DrawsAndReadsKeysInsideTmux) {
    if (!haveTmux()) GTEST_SKIP() << "no tmux";
    Tmux tmux;
    ASSERT_TRUE(startDemo(tmux, "tmux-256color")) << tmux.pane();

    tmux.keys("a");
    tmux.keys("Home");
    tmux.keys("C-n");
    tmux.keys("-l é");
    tmux.keys("M-x");
    tmux.keys("F5");
    // Mouse reports go as raw bytes: an X10 press and release at the top left,
    // then two SGR presses on one cell, a double click.
    tmux.keys("-l '\x1b[M !!\x1b[M#!!'");
    tmux.keys("-l '\x1b[<0;11;4M\x1b[<0;11;4m\x1b[<0;11;4M\x1b[<0;11;4m'");
    tmux.keys("Escape");
    tmux.keys("!");
    ASSERT_TRUE(tmux.waitFor("in the shell")) << tmux.pane();
    ASSERT_TRUE(tmux.waitFor("Kembatin")) << "not redrawn after the shell\n" << tmux.pane();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Typed while the window is too small: kept until it is large again.
    tmux.run("resize-window -t kem -x 70 -y 25");
    ASSERT_TRUE(tmux.waitFor("needs a terminal of at least 80 columns")) << tmux.pane();
    tmux.keys("b");
    tmux.run("resize-window -t kem -x 80 -y 25");
    ASSERT_TRUE(tmux.waitFor("key 98")) << tmux.pane();

    std::string screen = tmux.pane();
    std::vector<std::string> lines = {
        "key 97",
        "key " + std::to_string(kHomeKey),
        "key " + std::to_string(ctrlKey('N')),
        "key " + std::to_string(0xE9),
        "key " + std::to_string(altKey('X')),
        "key " + std::to_string(kF1Key + 4),
        "mouse " + std::to_string(kMouseLeftKey) + " 0 0",
        "mouse " + std::to_string(kMouseLeftKey) + " 3 10",
        "mouse " + std::to_string(kMouseDoubleKey) + " 3 10",
        "key " + std::to_string(kEscKey),
        "key 33",
        // The key typed while too small comes first, as it was typed first.
        "key 98",
        "resize",
    };
    std::size_t pos = 0;
    for (const auto& line : lines) {
        std::size_t at = screen.find(line + "\n", pos);
        EXPECT_NE(at, std::string::npos) << "missing, in order: " << line << "\n" << screen;
        if (at != std::string::npos) pos = at;
    }
    tmux.keys("q");
}

// The terminal is in bracketed paste mode while the program runs, and again
// after a shell: a paste comes as one event, never as typing.
TEST(NcursesTerminal, APasteIsOneEventAlsoAfterAShell) {
    if (!haveTmux()) GTEST_SKIP() << "no tmux";
    Tmux tmux;
    ASSERT_TRUE(startDemo(tmux, "tmux-256color")) << tmux.pane();
    tmux.run("set-buffer -b p 'pasted text'");
    tmux.run("paste-buffer -p -b p -t kem");
    ASSERT_TRUE(tmux.waitFor("paste pasted text")) << tmux.pane();
    tmux.keys("!");
    ASSERT_TRUE(tmux.waitFor("key 33")) << tmux.pane();
    tmux.run("set-buffer -b p 'after the shell'");
    tmux.run("paste-buffer -p -b p -t kem");
    ASSERT_TRUE(tmux.waitFor("paste after the shell")) << tmux.pane();
    EXPECT_EQ(tmux.pane().find("key 112"), std::string::npos) << "a paste was typed";
    tmux.keys("q");
}

}  // namespace
}  // namespace rt
