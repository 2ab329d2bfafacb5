/*
 * Checks where printed output goes and what the user is told when it cannot get there. A name is
 * first read as a port or a file, then resolved to a device, a file or a command, then opened and
 * written through LinePrinter, and the tests look at each of these stages. Most of them print
 * numbered lines with printLines and compare the bytes that arrived with expectedLines, or compare
 * the status with the expected message. Real files, pipes, shell commands and a pseudo-terminal
 * take the place of printers, so the failures come from the system itself. Spooler adds its own
 * lpstat and lp scripts, put first on PATH.
 */
#include "runtime/print/device.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "runtime/print/text_print.h"
#include "tests/print/print_fixture.h"

namespace {

using kemtest::readFile;
using rt::Destination;

class Device : public kemtest::PrintTest {};

// What LinePrinter makes of lines "line 1" ... "line n".
std::string printLines(std::string_view device, int n, rt::Status* closed = nullptr) {
    rt::LinePrinter printer;
    rt::Status s = printer.open(device);
    // A failed open ends here. Its status goes to closed and its text is returned, while later
    // failures reach the caller through closed alone.
    if (!s.ok()) {
        if (closed) *closed = s;
        return s.text;
    }
    for (int i = 1; i <= n && s.ok(); ++i) s = printer.printLine("line " + std::to_string(i));
    // The printer is closed even after a failed line. The first failure is the one reported, and
    // close's own status counts only when every line went well, as with a command whose exit code
    // is known only at its end.
    rt::Status c = printer.close();
    if (closed) *closed = s.ok() ? c : s;
    return {};
}

std::string expectedLines(int n) {
    std::string out;
    for (int i = 1; i <= n; ++i) {
        out += "line " + std::to_string(i) + "\n";
        if (i % 58 == 0 || i == n) out += "\f";
    }
    return out;
}

TEST(Port, NamesAreFourCharactersAnyCase) {
    struct Case {
        const char* name;
        bool port;
        const char* canonical;
    } cases[] = {
        {"LPT1", true, "LPT1"},     {"lpt2", true, "LPT2"}, {"Com4  ", true, "COM4"},
        {"COM5", false, ""},        {"LPT0", false, ""},    {"LPTX.PRN", false, ""},
        {"COMPANY.TXT", false, ""}, {" LPT1", false, ""},   {"LPT12", false, ""},
    };
    for (const Case& c : cases) {
        // Trailing blanks are dropped but a leading one is not, so "Com4  " is a port and " LPT1"
        // is not. The whole name must match, which keeps COMPANY.TXT and LPTX.PRN ordinary files.
        auto port = rt::parsePort(c.name);
        EXPECT_EQ(port.has_value(), c.port) << c.name;
        if (port) {
            EXPECT_EQ(port->name, c.canonical) << c.name;
        }
    }
}

TEST_F(Device, PortsResolveToDevicesVariablesAndFiles) {
    // A port's own variable comes before its device. A leading bar makes the rest a command, and
    // anything else is a path.
    setEnv("KEMBATIN_LPT3", "|lp -d office");
    setEnv("KEMBATIN_COM2", "/tmp/serial.out");
    setEnv("KEMBATIN_COM3", "   ");  // blank: as if unset
    struct Case {
        const char* name;
        Destination::Kind kind;
        const char* target;
    } cases[] = {
        {"lpt3", Destination::kCommand, "lp -d office"},
        {"COM2", Destination::kFile, "/tmp/serial.out"},
        {"COM3", Destination::kDevice, "/dev/ttyS2"},
        {"com1", Destination::kDevice, "/dev/ttyS0"},
        {"COMPANY.TXT", Destination::kFile, "COMPANY.TXT"},
        {"sub/report.prn   ", Destination::kFile, "sub/report.prn"},
        {"    ", Destination::kNone, ""},
    };
    // COM ports count from 1 and the serial devices from 0, so COM3 with its blank variable
    // becomes /dev/ttyS2.
    for (const Case& c : cases) {
        Destination d = rt::resolveDestination(c.name);
        EXPECT_EQ(d.kind, c.kind) << c.name;
        EXPECT_EQ(d.target, c.target) << c.name;
    }
    EXPECT_EQ(rt::resolveDestination("lpt3").shown, "LPT3 (|lp -d office)");
}

TEST_F(Device, ParallelPortWithoutPrinterIsNotConnected) {
    struct stat st;
    // LPT2 stands for the second printer device, so a machine that has one would resolve the port
    // and fail the checks below.
    if (stat("/dev/lp1", &st) == 0 || stat("/dev/usb/lp1", &st) == 0) {
        GTEST_SKIP() << "this machine has a second printer device";
    }
    Destination d = rt::resolveDestination("LPT2");
    EXPECT_EQ(d.kind, Destination::kNone);
    // The reason must name the variable to set, so that the user can act on it.
    EXPECT_NE(d.why.find("KEMBATIN_LPT2"), std::string::npos) << d.why;
    EXPECT_EQ(rt::printerStatus("LPT2"), 0);
    std::unique_ptr<rt::Sink> sink;
    rt::Status s = rt::openDestination("LPT2", sink);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.text.find("LPT2 is not connected"), std::string::npos) << s.text;
}

TEST_F(Device, PortPointedAtAFileReceivesExactlyThePrintedBytes) {
    setEnv("KEMBATIN_LPT1", dir_.file("lpt1.out"));
    rt::Status s;
    printLines("lpt1", 130, &s);
    ASSERT_TRUE(s.ok()) << s.text;
    EXPECT_EQ(readFile(dir_.file("lpt1.out")), expectedLines(130));
}

TEST_F(Device, PortPipedIntoACommand) {
    setEnv("KEMBATIN_LPT2", "|cat > '" + dir_.file("piped.out") + "'");
    rt::Status s;
    // The file is read as soon as printLines returns, so close has to wait until the command has
    // ended, or the tail of the output could be missing.
    printLines("LPT2", 5000, &s);
    ASSERT_TRUE(s.ok()) << s.text;
    EXPECT_EQ(readFile(dir_.file("piped.out")), expectedLines(5000));
}

TEST_F(Device, FailingCommandsGiveAClearStatusAndNeverHang) {
    // The two sleeping commands fail only by running out of time, so a short timeout keeps the
    // test quick.
    rt::setPrintTimeout(std::chrono::milliseconds(300));
    struct Case {
        const char* command;
        int lines;
        const char* text;
    } cases[] = {
        {"|head -c 10 >/dev/null", 100000, "the command ended before it took all the output"},
        {"|true", 100000, "the command ended before it took all the output"},
        {"|cat >/dev/null; echo 'printer on fire' >&2; exit 3", 10,
         "the command failed with exit code 3: printer on fire - COM1"},
        {"|kem-no-such-program-here", 10, "the command could not be run"},
        {"|sleep 30", 100000, "the command does not take the output"},
        {"|cat >/dev/null; exec sleep 30", 10, "the command did not end"},
    };
    // 100000 lines are about 1 MB, more than a pipe holds by default, so a command that stops
    // reading makes a write fail or stall. Ten lines fit in the pipe, so those failures are found
    // at close.
    for (const Case& c : cases) {
        setEnv("KEMBATIN_COM1", c.command);
        auto start = std::chrono::steady_clock::now();
        rt::Status s;
        printLines("COM1", c.lines, &s);
        auto took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(s.ok()) << c.command;
        // The cause comes first, so that a message cut short still says it.
        EXPECT_EQ(s.text.rfind(c.text, 0), 0u) << c.command << ": " << s.text;
        EXPECT_NE(s.text.find("COM1"), std::string::npos) << c.command << ": " << s.text;
        // The sleeping commands would run for 30 seconds, so this limit shows that they were not
        // waited for.
        EXPECT_LT(took, std::chrono::seconds(5)) << c.command;
    }
}

TEST_F(Device, UnwritableDestinationsGiveAClearStatus) {
    // An ordinary open of a fifo for writing waits until somebody reads it, so this destination
    // would hang if it were opened that way.
    ASSERT_EQ(mkfifo("nobody-reads", 0600), 0);
    ASSERT_EQ(mkdir("adir", 0700), 0);
    // /dev/full can be opened but fails each write with a full disk, so its message says "cannot
    // write to" where the others say "cannot open" or "cannot print to".
    setEnv("KEMBATIN_LPT3", "/dev/full");
    setEnv("KEMBATIN_LPT4", "/kem-no-such-dir/out.prn");
    struct Case {
        const char* name;
        int code;
        const char* text;
    } cases[] = {
        {"no-such-dir/report.txt", rt::kNoFile,
         "no such file or folder: cannot open no-such-dir/report.txt"},
        {"adir", rt::kIoError, "is a folder: cannot print to adir"},
        {"nobody-reads", rt::kIoError, "nothing takes the output: cannot print to nobody-reads"},
        {"LPT3", rt::kIoError, "disk full: cannot write to LPT3 (/dev/full)"},
        {"LPT4", rt::kNoFile, "no such file or folder: cannot open LPT4 (/kem-no-such-dir/out.prn)"},
        {"", rt::kNoFile, "No print destination was chosen"},
    };
    for (const Case& c : cases) {
        rt::Status s;
        printLines(c.name, 10, &s);
        EXPECT_EQ(s.code, c.code) << c.name << ": " << s.text;
        EXPECT_EQ(s.text, c.text) << c.name;
    }
}

TEST_F(Device, AFileTheProgramHasOpenIsNeverPrintedOver) {
    kemtest::writeFile("held.db", "what the program keeps");
    kemtest::writeFile("free.txt", "old");
    ASSERT_EQ(symlink("held.db", "held.link"), 0);
    setEnv("KEMBATIN_LPT2", "held.db");
    int fd = ::open("held.db", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The same file is reached by its name, another spelling, a symbolic link and a port's
    // variable, so comparing names would not be enough to recognise it.
    for (const char* name : {"held.db", "./held.db", "held.link", "LPT2"}) {
        rt::Status s;
        printLines(name, 3, &s);
        EXPECT_EQ(s.code, rt::kIoError) << name << ": " << s.text;
        EXPECT_NE(s.text.find("the program has it open"), std::string::npos) << s.text;
    }
    // The refusal has to come before the file is truncated, or the content would be gone although
    // nothing was printed.
    EXPECT_EQ(readFile("held.db"), "what the program keeps");
    ::close(fd);
    // A file nobody holds is printed over as before.
    rt::Status s;
    printLines("free.txt", 3, &s);
    EXPECT_TRUE(s.ok()) << s.text;
    EXPECT_EQ(readFile("free.txt"), expectedLines(3));
}

// In a process whose terminal is a pseudo-terminal: the terminal by every
// name is refused (it would be printed over the screen), and nothing of the
// report reaches it.
TEST_F(Device, TheProgramsOwnTerminalIsNeverPrintedTo) {
    // The child reports through this pipe and not through its terminal, so that the terminal's
    // output holds only what was printed there by mistake.
    int results[2];
    ASSERT_EQ(pipe(results), 0);
    int master = -1;
    // forkpty makes the pseudo-terminal the child's controlling terminal and its standard streams,
    // so /dev/tty and /proc/self/fd/1 both lead to it.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(results[0]);
        std::string out;
        const char* tty = ttyname(STDIN_FILENO);
        setEnv("KEMBATIN_LPT3", "/dev/tty");
        for (std::string name : {std::string("/dev/tty"), std::string("/proc/self/fd/1"),
                                 std::string(tty ? tty : "?"), std::string("LPT3")}) {
            rt::Status s;
            printLines(name, 3, &s);
            out += name + ": " + s.text + "\n";
        }
        (void)!write(results[1], out.data(), out.size());
        // _exit leaves without running the exit handlers or flushing the buffers copied from the
        // test process.
        _exit(0);
    }
    // While this end stays open here, reading the pipe would never report its end after the child
    // is gone.
    close(results[1]);
    std::string got, screen;
    char buf[4096];
    // Both sources are read together, so the child cannot block on a full terminal. The loop ends
    // when the pipe closes, or after 10 seconds with nothing to read.
    for (bool open = true; open;) {
        pollfd fds[2] = {{results[0], POLLIN, 0}, {master, POLLIN, 0}};
        if (poll(fds, 2, 10000) <= 0) break;
        if (fds[1].revents & POLLIN) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) screen.append(buf, static_cast<std::size_t>(n));
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            ssize_t n = read(results[0], buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<std::size_t>(n));
            open = n > 0;
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(results[0]);
    close(master);
    std::size_t refused = 0;
    const std::string refusal = "the program's own terminal: cannot print to";
    // There must be one refusal for each of the four names. Stepping on by one character keeps
    // find from returning the same match again.
    for (std::size_t at = 0; (at = got.find(refusal, at)) != std::string::npos; ++at) ++refused;
    EXPECT_EQ(refused, 4u) << got;
    EXPECT_EQ(screen.find("line 1"), std::string::npos) << screen;
}

TEST_F(Device, LongNamesAreRefusedNotShortened) {
    // One character over the limit of 64. The check for a file with the first 64 characters shows
    // that the name was not cut and used.
    std::string name(rt::kDeviceNameLength + 1, 'x');
    std::unique_ptr<rt::Sink> sink;
    rt::Status s = rt::openDestination(name, sink);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.text.find("longer than 64"), std::string::npos) << s.text;
    EXPECT_FALSE(rt::fileExists(name.substr(0, 64)));
    EXPECT_EQ(rt::printerStatus(name), 0);
    // Exactly 64 characters is still accepted, and opening the name creates the file.
    std::string longest(rt::kDeviceNameLength, 'y');
    ASSERT_TRUE(rt::openDestination(longest, sink).ok());
    EXPECT_TRUE(sink->close().ok());
    EXPECT_TRUE(rt::fileExists(longest));
}

TEST_F(Device, PrinterStatusIsZeroWhenNothingCanTakeOutput) {
    ASSERT_EQ(mkfifo("nobody-reads", 0600), 0);
    ASSERT_EQ(mkdir("adir", 0700), 0);
    kemtest::writeFile("existing.txt", "keep");
    // A file that does not exist yet counts as ready when its folder does, so this port gives 1
    // and the one below, in a missing folder, gives 0.
    setEnv("KEMBATIN_LPT1", dir_.file("new-lpt1.out"));
    setEnv("KEMBATIN_LPT3", "/kem-no-such-dir/out.prn");
    setEnv("KEMBATIN_LPT4", "|cat >/dev/null");
    // A command counts as ready only if its program can be found, here without the argument after
    // it.
    setEnv("KEMBATIN_COM2", "|kem-no-such-program-here -x");
    setEnv("KEMBATIN_COM3", "/kem-no-such-dir/tty");
    struct Case {
        const char* name;
        int status;
    } cases[] = {
        {"LPT1", 1},    {"LPT3", 0},         {"LPT4", 1}, {"COM2", 0},         {"COM3", 0},
        {"new.txt", 1}, {"existing.txt", 1}, {"adir", 0}, {"nobody-reads", 0}, {"no-such-dir/x", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rt::printerStatus(c.name), c.status) << c.name;
    }
    // Asking creates and changes nothing.
    EXPECT_FALSE(rt::fileExists("new.txt"));
    EXPECT_FALSE(rt::fileExists(dir_.file("new-lpt1.out")));
    EXPECT_EQ(readFile("existing.txt"), "keep");
}

}  // namespace

namespace {

// Puts a pretended print spooler in front of the real one. The lpstat script names office as the
// default printer and the lp script keeps its arguments and its input in files, so a test can see
// what was sent and how.
class Spooler : public kemtest::PrintTest {
  protected:
    void SetUp() override {
        kemtest::PrintTest::SetUp();
        struct stat st;
        // The skip returns before oldPath_ is set, and TearDown then leaves PATH alone.
        if (stat("/dev/lp0", &st) == 0 || stat("/dev/usb/lp0", &st) == 0) {
            GTEST_SKIP() << "this machine has a printer device, which LPT1 takes first";
        }
        // Stand-ins for the spooler's commands, found first on PATH.
        ASSERT_EQ(mkdir("bin", 0700), 0);
        // The script looks for the file "disabled" each time it runs, so a test turns the printer
        // off by creating that file.
        script("lpstat",
               "case \"$1\" in\n"
               "-d) echo 'system default destination: office';;\n"
               "-p) if [ -e " +
                   dir_.file("disabled") +
                   " ]; then\n"
                   "      echo \"printer $2 disabled since today\"\n"
                   "    else echo \"printer $2 is idle.  enabled since today\"; fi;;\n"
                   "esac\n");
        script("lp",
               "echo \"$@\" > " + dir_.file("lp.args") + "\ncat > " + dir_.file("lp.out") + "\n");
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        // The old PATH stays behind bin because the lp script itself needs cat.
        setenv("PATH", (dir_.file("bin") + ":" + oldPath_).c_str(), 1);
        setEnv("PATH", dir_.file("bin") + ":" + oldPath_);
    }
    void TearDown() override {
        if (!oldPath_.empty()) setenv("PATH", oldPath_.c_str(), 1);
        kemtest::PrintTest::TearDown();
    }
    // Writing a script again under the same name replaces it, which is how a test changes what
    // lpstat answers.
    void script(const std::string& name, const std::string& body) {
        std::string path = dir_.file("bin/" + name);
        kemtest::writeFile(path, "#!/bin/sh\n" + body);
        ASSERT_EQ(chmod(path.c_str(), 0700), 0);
    }
    std::string oldPath_;
};

TEST_F(Spooler, Lpt1GoesToTheDefaultPrinter) {
    Destination d = rt::resolveDestination("LPT1");
    EXPECT_EQ(d.kind, Destination::kCommand);
    // The name is what follows the colon in the answer to lpstat -d, and it comes back below as
    // the -d argument of lp.
    EXPECT_EQ(d.printer, "office");
    EXPECT_EQ(d.shown, "LPT1 (printer office)");
    EXPECT_EQ(rt::printerStatus("LPT1"), 1);
    rt::Status s;
    printLines("LPT1", 3, &s);
    ASSERT_TRUE(s.ok()) << s.text;
    EXPECT_EQ(readFile(dir_.file("lp.out")), expectedLines(3));
    EXPECT_EQ(readFile(dir_.file("lp.args")), "-s -d office\n");
    // Only LPT1 falls back to the spooler.
    EXPECT_EQ(rt::resolveDestination("LPT2").kind, Destination::kNone);
}

TEST_F(Spooler, DisabledPrinterIsNotReady) {
    kemtest::writeFile(dir_.file("disabled"), "");
    EXPECT_EQ(rt::printerStatus("LPT1"), 0);
    EXPECT_EQ(rt::printerProblem("LPT1"), "Printer office is disabled");
}

// With no default printer LPT1 has nothing behind it, and says how to name
// one: the spooler's default, or the port's own variable.
TEST_F(Spooler, NoDefaultPrinterSaysHowToNameOne) {
    // This lpstat gives the same answer whatever it is asked, so no default printer can be found.
    script("lpstat", "echo 'lpstat: No system default destination'\n");
    EXPECT_EQ(rt::printerStatus("LPT1"), 0);
    EXPECT_EQ(rt::printerProblem("LPT1"), "No printer: lpoptions -d NAME, KEMBATIN_LPT1");
    EXPECT_EQ(rt::printerProblem("LPT2"), "No printer device: set KEMBATIN_LPT2");
    // With its own variable set, LPT1 no longer depends on the spooler, and the problem text
    // becomes empty.
    setEnv("KEMBATIN_LPT1", dir_.file("lpt1.out"));
    EXPECT_EQ(rt::printerProblem("LPT1"), "");
}

}  // namespace

namespace {

TEST_F(Device, DeviceThatStopsTakingOutputFailsAfterTheTimeout) {
    // A pipe whose reader never reads stands for a printer that went off
    // line in the middle of a report.
    ASSERT_EQ(mkfifo("stalled", 0600), 0);
    // O_NONBLOCK lets this open succeed with no writer yet. Holding the reading end is what lets
    // the printer open the fifo at all, unlike a fifo with no reader.
    int reader = ::open("stalled", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    setEnv("KEMBATIN_LPT2", dir_.file("stalled"));
    rt::setPrintTimeout(std::chrono::milliseconds(300));
    // The port looks ready beforehand, since a reader exists. The trouble shows only once the pipe
    // is full.
    EXPECT_EQ(rt::printerStatus("LPT2"), 1);
    auto start = std::chrono::steady_clock::now();
    rt::Status s;
    printLines("LPT2", 100000, &s);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ::close(reader);
    EXPECT_EQ(s.code, rt::kIoError);
    EXPECT_EQ(s.text.rfind("not ready or off line: LPT2", 0), 0u) << s.text;
}

}  // namespace

namespace {

// A stalled write gives up as soon as the wait hook asks, long before the
// print timeout: a device that takes nothing more (a pipe nobody reads) and
// a command that reads nothing. The hook hears how long the write waited.
TEST_F(Device, AWaitHookGivesAStalledWriteUpAtOnce) {
    ASSERT_EQ(mkfifo("stalled", 0600), 0);
    int reader = ::open("stalled", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    setEnv("KEMBATIN_LPT2", dir_.file("stalled"));
    setEnv("KEMBATIN_LPT3", "|sleep 30");
    // The timeout is far above the 3 seconds allowed below, so only the hook can end the wait in
    // time.
    rt::setPrintTimeout(std::chrono::seconds(20));
    for (const char* port : {"LPT2", "LPT3"}) {
        SCOPED_TRACE(port);
        rt::LinePrinter printer;
        std::chrono::milliseconds waited{0};
        // Returning true gives the write up. The hook lets it wait until 200 ms have passed, and
        // waited keeps the last figure it was told.
        printer.setWaitHook([&](std::chrono::milliseconds w) {
            waited = w;
            return w >= std::chrono::milliseconds(200);
        });
        ASSERT_TRUE(printer.open(port).ok());
        auto start = std::chrono::steady_clock::now();
        rt::Status s;
        for (int i = 0; i < 100000 && s.ok(); ++i) s = printer.printLine("line " + std::to_string(i));
        (void)printer.close();
        // The time includes close, so closing must not wait for the sleeping command either.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        EXPECT_GE(waited, std::chrono::milliseconds(200));
        EXPECT_FALSE(s.ok());
        EXPECT_EQ(s.text.rfind("stopped: the printing to LPT", 0), 0u) << s.text;
    }
    ::close(reader);
}

}  // namespace
