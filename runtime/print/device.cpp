/*
 * Turns a print destination name into somewhere to send output, and tells beforehand whether that
 * place would take it. Opening and asking both start from resolveDestination(), so they settle on
 * a target by the same rules. openDestination() then hands the target to a file or command sink,
 * while printerProblem() probes it according to its kind. Questions to the spooler and the shell
 * go through capture(), which runs a child process and makes the caller wait for the answer.
 * Nothing is kept here between calls, so each one resolves the name again.
 */
#include "runtime/print/device.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "runtime/system/system.h"
#include "runtime/text/fixed.h"

namespace rt {
namespace {

// The limit holds for one command. Asking about LPT1 can run two, lpstat -d and then lpstat -p, so
// the caller may wait about ten seconds.
constexpr auto kSpoolerTimeout = std::chrono::seconds(5);

// stat() follows links, so a link to a character device counts as one.
bool isCharDevice(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Makes one shell word of any text. A quote inside closes the string, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
std::string shellQuote(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Runs a shell command line in the C locale and returns its standard output,
// or nothing when it cannot run, fails, or takes longer than `timeout`.
std::optional<std::string> capture(const std::string& command, std::chrono::milliseconds timeout) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    // The C locale keeps lpstat's wording in English, which the searches for "system default
    // destination: " and "disabled" depend on.
    std::string line = "export LC_ALL=C; " + command + " 2>/dev/null </dev/null";
    pid_t pid = fork();
    if (pid == 0) {
        // A process group of its own lets the timeout kill whatever the shell started, not just
        // the shell.
        setpgid(0, 0);
        // An ignored signal stays ignored across exec, so the command gets the default action
        // back.
        signal(SIGPIPE, SIG_DFL);
        // The copy on descriptor 1 does not inherit close-on-exec; the two pipe ends themselves
        // close at exec.
        dup2(out[1], 1);
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(out[1]);
    if (pid < 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    bool timedOut = false;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The time left is worked out anew on each round, so interrupted polls and slow trickles
        // of output cannot extend the deadline.
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue;
        char buf[1024];
        ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // End of file comes once every write end is closed, which is why the parent closed its own
        // after the fork.
        if (n <= 0) break;
        // Past 64 KB the output is still read but dropped, so that a talkative command does not
        // block on a full pipe.
        if (text.size() < 65536) text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (timedOut) {
        kill(-pid, SIGKILL);
        // The group may not exist yet if the child has not reached setpgid(), so the child is also
        // killed by its own number.
        kill(pid, SIGKILL);
    }
    int status = 0;
    // Reaps the child, which would otherwise stay as a zombie; a signal only restarts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A shell that could not be started ends with 127 and so counts as a failure here.
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

// The spooler's default printer, as `lpstat -d` names it.
std::optional<std::string> spoolerDefault() {
    auto text = capture("lpstat -d", kSpoolerTimeout);
    if (!text) return std::nullopt;
    const std::string_view marker = "system default destination: ";
    auto at = text->find(marker);
    if (at == std::string::npos) return std::nullopt;
    std::string name = text->substr(at + marker.size());
    // The name ends at the first blank or line end: "system default destination: office\n" gives
    // "office".
    name = name.substr(0, name.find_first_of(" \r\n"));
    if (name.empty()) return std::nullopt;
    return name;
}

// No answer from lpstat, be it a failure or a timeout, counts as not enabled.
bool spoolerPrinterEnabled(const std::string& printer) {
    auto text = capture("lpstat -p " + shellQuote(printer), kSpoolerTimeout);
    return text && text->find("disabled") == std::string::npos;
}

// Whether the program a command line starts can be found, as the shell
// finds it (a path, PATH or one of its own words); VAR=value words before it
// are passed over.
bool commandRunnable(std::string_view command) {
    std::size_t i = 0;
    for (;;) {
        while (i < command.size() && (command[i] == ' ' || command[i] == '\t')) ++i;
        std::size_t end = command.find_first_of(" \t", i);
        std::string_view word = command.substr(i, end == std::string_view::npos ? end : end - i);
        if (word.empty()) return false;
        // In "A=1 lp -s" the word A=1 is skipped and lp is looked up. An assignment with nothing
        // after it is looked up itself.
        if (word.find('=') == std::string_view::npos || end == std::string_view::npos) {
            return capture("command -v " + shellQuote(word), kSpoolerTimeout).has_value();
        }
        i = end;
    }
}

// Whether a file could be written, or created in its directory, without
// doing either.
bool fileWritable(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return false;
        // Without O_CREAT and O_TRUNC the file's content stays as it is, and O_NONBLOCK keeps a
        // pipe with no reader from hanging the call.
        int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    }
    if (errno != ENOENT) return false;
    auto slash = path.rfind('/');
    // "out.txt" is looked for in ".", and "/out.txt" leaves an empty folder name, which becomes
    // "/".
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    if (dir.empty()) dir = "/";
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           access(dir.c_str(), W_OK | X_OK) == 0;
}

// A parallel printer is ready when it is selected, has paper and signals no
// error; a driver that cannot tell (a USB printer may not) is taken as ready.
bool lptReady(int fd) {
    int status = 0;
    if (ioctl(fd, LPGETSTATUS, &status) != 0) return true;
    // The error line is active low: LP_PERRORP set means no error, while LP_POUTPA set means the
    // paper is out.
    return (status & LP_PSELECD) && (status & LP_PERRORP) && !(status & LP_POUTPA);
}

bool deviceReady(const std::string& path, bool parallel) {
    // With O_NONBLOCK a serial port opens without waiting for a carrier signal.
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ready = !parallel || lptReady(fd);
    ::close(fd);
    return ready;
}

std::string describe(const std::string& port, const std::string& target) {
    return port + " (" + target + ")";
}

}  // namespace

// "lpt1 " gives kLpt, 1 and "LPT1". "LPT5" and "LPT10" are no ports, so resolveDestination() takes
// them as file names.
std::optional<Port> parsePort(std::string_view name) {
    name = trimRight(name);
    if (name.size() != 4 || name[3] < '1' || name[3] > '4') return std::nullopt;
    std::string prefix;
    for (char c : name.substr(0, 3)) prefix += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    Port port{Port::kLpt, name[3] - '0', prefix + name[3]};
    if (prefix == "LPT") return port;
    if (prefix == "COM") {
        port.kind = Port::kCom;
        return port;
    }
    return std::nullopt;
}

std::string portVariable(const Port& port) {
    return "KEMBATIN_" + port.name;
}

// The first match wins: the port's variable, then its device, then for LPT1 the spooler. If none
// applies, kind stays kNone and `why` holds the reason.
Destination resolveDestination(std::string_view name) {
    name = trimRight(name);
    Destination d;
    if (name.empty()) {
        d.why = "No print destination was chosen";
        return d;
    }
    if (name.size() > kDeviceNameLength) {
        d.shown = std::string(name);
        d.why = "The destination name is longer than " + std::to_string(kDeviceNameLength) +
                " characters: " + d.shown;
        return d;
    }
    auto port = parsePort(name);
    if (!port) {
        d.kind = Destination::kFile;
        d.target = std::string(name);
        d.shown = d.target;
        return d;
    }
    d.shown = port->name;
    auto pointed = getEnv(portVariable(*port));
    // A variable holding only blanks counts as unset. The check also ensures that v.front() below
    // has a character to read.
    if (pointed && !trimRight(*pointed).empty()) {
        const std::string& v = *pointed;
        if (v.front() == '|') {
            d.kind = Destination::kCommand;
            d.target = v.substr(1);
        } else {
            d.kind = Destination::kFile;
            d.target = v;
        }
        d.shown = describe(port->name, v);
        return d;
    }
    // Ports count from 1 and device files from 0, so LPT1 looks for /dev/lp0.
    const std::string n = std::to_string(port->number - 1);
    if (port->kind == Port::kCom) {
        d.kind = Destination::kDevice;
        // The serial device is not checked here; a missing one shows up when it is opened or
        // probed.
        d.target = "/dev/ttyS" + n;
        d.shown = describe(port->name, d.target);
        return d;
    }
    for (const std::string& dev : {"/dev/lp" + n, "/dev/usb/lp" + n}) {
        if (isCharDevice(dev)) {
            d.kind = Destination::kDevice;
            d.target = dev;
            d.shown = describe(port->name, dev);
            return d;
        }
    }
    if (port->number == 1) {
        if (auto printer = spoolerDefault()) {
            d.kind = Destination::kCommand;
            d.target = "lp -s -d " + shellQuote(*printer);
            // Set only on this path; it makes printerProblem() ask about the printer instead of
            // looking up the lp command.
            d.printer = *printer;
            d.shown = describe(port->name, "printer " + *printer);
            return d;
        }
    }
    d.why = port->name + " is not connected: no printer device, and " + portVariable(*port) +
            " is not set";
    return d;
}

Status openDestination(std::string_view name, std::unique_ptr<Sink>& out) {
    out.reset();
    Destination d = resolveDestination(name);
    switch (d.kind) {
        case Destination::kNone:
            return Status{kNoFile, d.why, d.shown};
        case Destination::kFile:
            return openFileSink(d.target, d.shown, true, out);
        case Destination::kDevice:
            return openFileSink(d.target, d.shown, false, out);
        case Destination::kCommand:
            return openCommandSink(d.target, d.shown, out);
    }
    return Status{kIoError, "Unknown destination", d.shown};
}

int printerStatus(std::string_view name) {
    return printerProblem(name).empty() ? 1 : 0;
}

std::string printerProblem(std::string_view name) {
    Destination d = resolveDestination(name);
    // Parsed again because Destination does not record which port it came from.
    auto port = parsePort(name);
    switch (d.kind) {
        case Destination::kNone:
            if (!port) return d.why;
            // Only LPT1 falls back to the spooler's default printer.
            if (port->kind == Port::kLpt && port->number == 1)
                return "No printer: lpoptions -d NAME, " + portVariable(*port);
            return "No printer device: set " + portVariable(*port);
        case Destination::kFile:
            // A port pointed at a device is asked like the device it names.
            if (!isCharDevice(d.target))
                return fileWritable(d.target) ? "" : "Cannot write " + d.target;
            [[fallthrough]];
        case Destination::kDevice:
            // The parallel status is asked only when the name is an LPT port; a device given by
            // its path or through a COM port just has to open.
            return deviceReady(d.target, port && port->kind == Port::kLpt)
                       ? ""
                       : "The printer at " + d.target + " is not ready";
        case Destination::kCommand:
            if (!d.printer.empty())
                return spoolerPrinterEnabled(d.printer) ? ""
                                                        : "Printer " + d.printer + " is disabled";
            return commandRunnable(d.target) ? "" : "Its command cannot be run: " + d.target;
    }
    return d.why;
}

}  // namespace rt
