#include "runtime/print/sink.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace rt {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<long long> timeoutMs{30000};

constexpr std::size_t kBufferSize = 8192;
constexpr std::size_t kErrorTextLimit = 512;

Status failure(int err, std::string text, const std::string& name) {
    int code = kIoError;
    if (err == ENOENT || err == ENOTDIR) code = kNoFile;
    if (err == EACCES || err == EPERM || err == EROFS) code = kAccessDenied;
    return Status{code, std::move(text), name};
}

// The text starts with the cause, so that a message cut short still says it.
// The wait hook gave the output up.
Status stopped(const std::string& name) {
    return Status{kIoError, "stopped: the printing to " + name + " was given up", name};
}

Status osFailure(int err, const std::string& what, const std::string& name) {
    return failure(err, systemCause(err).text + ": " + what + " " + name, name);
}

// A write into a pipe whose reader has gone raises SIGPIPE, which would end
// the program. The signal is blocked for the write, which then fails with
// EPIPE, and the signal it left pending is taken away again.
class SigpipeBlock {
  public:
    SigpipeBlock() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &set_, &old_);
        sigset_t pending;
        sigpending(&pending);
        pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeBlock() {
        if (!pendingBefore_) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                timespec zero{0, 0};
                sigtimedwait(&set_, nullptr, &zero);
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

  private:
    sigset_t set_;
    sigset_t old_;
    bool pendingBefore_ = false;
};

using Waiting = std::function<bool(std::chrono::milliseconds)>;

std::chrono::milliseconds since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t);
}

// Writes everything to a non-blocking descriptor. A stall longer than the
// print timeout gives ETIMEDOUT; `whileWaiting` returning true during a
// stall gives ECANCELED. Returns 0 or the errno of the failure.
int writeAll(int fd, std::string_view bytes, const Waiting& whileWaiting) {
    SigpipeBlock block;
    const auto timeout = printTimeout();
    auto stalled = Clock::now();
    auto deadline = stalled + timeout;
    bool pollLied = false;
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            stalled = Clock::now();
            deadline = stalled + timeout;
            pollLied = false;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return ETIMEDOUT;
        if (whileWaiting && whileWaiting(since(stalled))) return ECANCELED;
        // Some printer drivers answer poll() with "writable" and still refuse
        // the write: pause then, so that waiting does not spin.
        if (pollLied) poll(nullptr, 0, 10);
        pollfd p{fd, POLLOUT, 0};
        int r = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
        pollLied = r > 0;
    }
    return 0;
}

// Holds output back in one buffer, so that a report costs few system calls
// and its memory stays the same whatever its length.
class BufferedSink : public Sink {
  public:
    explicit BufferedSink(std::string name) : name_(std::move(name)) {
        buffer_.reserve(kBufferSize);
    }

    Status write(std::string_view bytes) override {
        if (!failed_.ok()) return failed_;
        if (closed_) return Status{kNotOpen, "The output to " + name_ + " is closed", name_};
        buffer_.append(bytes);
        if (buffer_.size() >= kBufferSize) return flush();
        return {};
    }

    Status close() override {
        if (closed_) return failed_;
        Status s = failed_.ok() ? flush() : failed_;
        closed_ = true;
        Status e = finish();
        if (s.ok()) s = e;
        failed_ = s;
        return s;
    }

    const std::string& name() const override { return name_; }

  protected:
    // Hands the bytes to the destination; keeps the failure for later calls.
    virtual Status send(std::string_view bytes) = 0;
    // Ends the destination (closes the descriptor, waits for the command).
    virtual Status finish() = 0;

    Status flush() {
        if (buffer_.empty()) return {};
        Status s = send(buffer_);
        buffer_.clear();
        if (!s.ok()) failed_ = s;
        return s;
    }

    std::string name_;
    bool closed_ = false;

  private:
    std::string buffer_;
    Status failed_;
};

class FdSink : public BufferedSink {
  public:
    FdSink(int fd, std::string name) : BufferedSink(std::move(name)), fd_(fd) {
        struct stat st;
        if (fstat(fd_, &st) == 0 && S_ISCHR(st.st_mode) && !isatty(fd_)) lineEnd_ = "\r\n";
        int flags = fcntl(fd_, F_GETFL);
        if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    }
    ~FdSink() override { (void)close(); }

    std::string_view lineEnd() const override { return lineEnd_; }

  protected:
    Status send(std::string_view bytes) override {
        int err = writeAll(fd_, bytes, [this](std::chrono::milliseconds w) { return giveUp(w); });
        if (err == 0) return {};
        if (err == ECANCELED) return stopped(name_);
        if (err == ETIMEDOUT) {
            return Status{kIoError, "not ready or off line: " + name_ + " does not take output",
                          name_};
        }
        return osFailure(err, "cannot write to", name_);
    }

    Status finish() override {
        if (fd_ < 0) return {};
        int r = ::close(fd_);
        int err = errno;
        fd_ = -1;
        if (r != 0 && err != EINTR) return osFailure(err, "cannot finish the output to", name_);
        return {};
    }

  private:
    int fd_;
    std::string_view lineEnd_ = "\n";
};

class CommandSink : public BufferedSink {
  public:
    CommandSink(pid_t pid, int in, int err, std::string name)
        : BufferedSink(std::move(name)), pid_(pid), in_(in), err_(err) {}
    ~CommandSink() override { (void)close(); }

  protected:
    Status send(std::string_view bytes) override {
        int e = writeAll(in_, bytes, [this](std::chrono::milliseconds w) {
            drainErrors();
            return giveUp(w);
        });
        if (e == 0) return {};
        if (e == ECANCELED) {
            stop();
            return stopped(name_);
        }
        if (e == EPIPE) {
            waitForEnd();
            return commandFailure("ended before it took all the output");
        }
        if (e == ETIMEDOUT) {
            stop();
            return commandFailure("does not take the output");
        }
        return osFailure(e, "cannot write to", name_);
    }

    Status finish() override {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
        bool ended = waitForEnd();
        if (!ended) {
            stop();
            return givenUp_ ? stopped(name_) : commandFailure("did not end");
        }
        if (WIFEXITED(status_) && WEXITSTATUS(status_) == 0) return {};
        if (WIFEXITED(status_) && WEXITSTATUS(status_) == 127) {
            return commandFailure("could not be run");
        }
        if (WIFEXITED(status_)) {
            return commandFailure("failed with exit code " + std::to_string(WEXITSTATUS(status_)));
        }
        return commandFailure("was ended by signal " + std::to_string(WTERMSIG(status_)));
    }

  private:
    // Reads what the command has written to its error output so far.
    void drainErrors() {
        if (err_ < 0) return;
        char buf[512];
        for (;;) {
            ssize_t n = ::read(err_, buf, sizeof buf);
            if (n > 0) {
                std::size_t room = kErrorTextLimit - std::min(kErrorTextLimit, errors_.size());
                errors_.append(buf, std::min<std::size_t>(room, static_cast<std::size_t>(n)));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) {
                ::close(err_);
                err_ = -1;
            }
            return;
        }
    }

    // Waits at most the print timeout for the command to end, asking the
    // wait hook every 100 ms whether to give up.
    bool waitForEnd() {
        if (reaped_) return true;
        const auto start = Clock::now();
        auto deadline = start + printTimeout();
        auto asked = start;
        for (;;) {
            if (Clock::now() - asked >= std::chrono::milliseconds(100)) {
                asked = Clock::now();
                if (giveUp(since(start))) {
                    givenUp_ = true;
                    return false;
                }
            }
            drainErrors();
            pid_t r = waitpid(pid_, &status_, WNOHANG);
            if (r == pid_ || (r < 0 && errno != EINTR)) {
                reaped_ = true;
                drainErrors();
                if (err_ >= 0) ::close(err_);
                err_ = -1;
                return true;
            }
            if (Clock::now() >= deadline) return false;
            if (err_ >= 0) {
                pollfd p{err_, POLLIN, 0};
                poll(&p, 1, 10);
            } else {
                poll(nullptr, 0, 10);
            }
        }
    }

    // The command and everything it started are ended.
    void stop() {
        if (reaped_) return;
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        if (in_ >= 0) ::close(in_);
        in_ = -1;
        if (err_ >= 0) ::close(err_);
        err_ = -1;
    }

    Status commandFailure(const std::string& what) {
        // The cause first, what the command said next, the port last.
        std::string text = "the command " + what;
        std::string_view errors = errors_;
        while (!errors.empty() && (errors.front() == '\n' || errors.front() == '\r')) {
            errors.remove_prefix(1);
        }
        errors = errors.substr(0, errors.find_first_of("\r\n"));
        if (!errors.empty()) text += ": " + std::string(errors);
        return Status{kIoError, text + " - " + name_, name_};
    }

    pid_t pid_;
    int in_;
    int err_;
    std::string errors_;
    int status_ = 0;
    bool reaped_ = false;
    bool givenUp_ = false;
};

// Whether this process holds a descriptor on the file `st` describes: a data
// file, its journal or its lock file. Truncating one would destroy its
// contents, and closing a second descriptor on it would drop the process's
// own locks on it. Without /proc there is no telling, and nothing is refused.
bool heldOpen(const struct stat& st) {
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return false;
    bool held = false;
    const int own = dirfd(fds);
    while (dirent* e = readdir(fds)) {
        char* end = nullptr;
        long fd = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || fd == own) continue;
        struct stat other;
        if (fstat(static_cast<int>(fd), &other) == 0 && other.st_dev == st.st_dev &&
            other.st_ino == st.st_ino) {
            held = true;
            break;
        }
    }
    closedir(fds);
    return held;
}

// Whether `st` is the terminal the program runs on: the device of its
// standard input, output or error, or /dev/tty, which is the terminal of
// whoever opens it. Output there would be written over the screen.
bool ownTerminal(const struct stat& st) {
    if (!S_ISCHR(st.st_mode)) return false;
    struct stat tty;
    if (stat("/dev/tty", &tty) == 0 && tty.st_rdev == st.st_rdev) return true;
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat own;
        if (isatty(fd) && fstat(fd, &own) == 0 && own.st_rdev == st.st_rdev) return true;
    }
    return false;
}

}  // namespace

std::chrono::milliseconds printTimeout() {
    return std::chrono::milliseconds(timeoutMs.load());
}

void setPrintTimeout(std::chrono::milliseconds timeout) {
    timeoutMs.store(timeout.count());
}

Status openFileSink(const std::string& path, const std::string& shownName, bool create,
                    std::unique_ptr<Sink>& out) {
    out.reset();
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return failure(EISDIR, std::string(cause::kIsFolder) + ": cannot print to " + shownName,
                       shownName);
    }
    if (stat(path.c_str(), &st) == 0 && ownTerminal(st)) {
        return failure(EBUSY, "the program's own terminal: cannot print to " + shownName,
                       shownName);
    }
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && heldOpen(st)) {
        return failure(EBUSY, "the program has it open: cannot print to " + shownName, shownName);
    }
    // O_NONBLOCK: a printer that is off line or a pipe nobody reads must not
    // hold the open; O_NOCTTY: a serial port never becomes our terminal.
    int flags = O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0);
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        int err = errno;
        if (err == ENXIO) {
            return failure(err, "nothing takes the output: cannot print to " + shownName,
                           shownName);
        }
        return osFailure(err, "cannot open", shownName);
    }
    out = std::make_unique<FdSink>(fd, shownName);
    return {};
}

std::unique_ptr<Sink> adoptFdSink(int fd, const std::string& shownName) {
    return std::make_unique<FdSink>(fd, shownName);
}

Status openCommandSink(const std::string& command, const std::string& shownName,
                       std::unique_ptr<Sink>& out) {
    out.reset();
    int in[2];
    int err[2];
    if (pipe2(in, O_CLOEXEC) != 0) return osFailure(errno, "cannot start", shownName);
    if (pipe2(err, O_CLOEXEC) != 0) {
        int e = errno;
        ::close(in[0]);
        ::close(in[1]);
        return osFailure(e, "cannot start", shownName);
    }
    int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Everything the child needs is made before fork(): after it, the child
    // only calls what is safe there.
    sigset_t none;
    sigemptyset(&none);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        signal(SIGPIPE, SIG_DFL);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        dup2(in[0], 0);
        dup2(devNull >= 0 ? devNull : err[1], 1);
        dup2(err[1], 2);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int forkErr = errno;
    ::close(in[0]);
    ::close(err[1]);
    if (devNull >= 0) ::close(devNull);
    if (pid < 0) {
        ::close(in[1]);
        ::close(err[0]);
        return osFailure(forkErr, "cannot start", shownName);
    }
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    out = std::make_unique<CommandSink>(pid, in[1], err[0], shownName);
    return {};
}

}  // namespace rt
