#include "runtime/print/replace_sink.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace rt {

namespace {

Status failure(int err, const std::string& what, const std::string& name) {
    int code = kIoError;
    if (err == ENOENT || err == ENOTDIR) code = kNoFile;
    if (err == EACCES || err == EPERM || err == EROFS) code = kAccessDenied;
    return Status{code, systemCause(err).text + ": " + what + " " + name, name};
}

// The signals that end a program from outside wait while the new file is
// linked and renamed into place, so that none of them leaves it named
// beside the destination.
class EndingSignalsHeld {
  public:
    EndingSignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, s);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

  private:
    sigset_t old_;
};

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

class ReplacingSink : public Sink {
  public:
    // `fd` is the new file; `named` its name when the folder's file system
    // could not make it without one.
    ReplacingSink(int fd, std::string folder, std::string path, std::string named, int mode,
                  std::string shownName)
        : fd_(fd),
          folder_(std::move(folder)),
          path_(std::move(path)),
          named_(std::move(named)),
          mode_(mode),
          shown_(std::move(shownName)),
          inner_(adoptFdSink(::dup(fd), shown_)) {}
    ~ReplacingSink() override {
        if (!closed_) discard();
    }

    Status write(std::string_view bytes) override { return inner_->write(bytes); }

    Status close() override {
        if (closed_) return result_;
        closed_ = true;
        Status s = inner_->close();
        if (s.ok() && mode_ >= 0 && ::fchmod(fd_, static_cast<mode_t>(mode_)) != 0)
            s = failure(errno, "cannot finish the output to", shown_);
        if (s.ok() && ::fsync(fd_) != 0) s = failure(errno, "cannot finish the output to", shown_);
        if (s.ok()) s = putInPlace();
        if (!s.ok()) discard();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        result_ = s;
        return s;
    }

    const std::string& name() const override { return shown_; }

  private:
    // Gives the new file a name beside the destination, then renames it over
    // the destination, and syncs the folder so that the rename lasts.
    Status putInPlace() {
        EndingSignalsHeld held;
        if (named_.empty()) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd_);
            for (int i = 0;; ++i) {
                const std::string name = folder_ + "/.kem-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(i) + ".new";
                if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) ==
                        0 ||
                    ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
                    named_ = name;
                    break;
                }
                if (errno != EEXIST || i >= 100)
                    return failure(errno, "cannot finish the output to", shown_);
            }
        }
        if (::rename(named_.c_str(), path_.c_str()) != 0)
            return failure(errno, "cannot replace", shown_);
        named_.clear();
        int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            (void)::fsync(dir);
            ::close(dir);
        }
        return {};
    }

    // The new file goes; the destination stays as it was.
    void discard() {
        closed_ = true;
        (void)inner_->close();
        if (!named_.empty()) ::unlink(named_.c_str());
        named_.clear();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    int fd_;
    std::string folder_, path_, named_;
    int mode_;  // the permissions to give the new file, or -1: as made
    std::string shown_;
    std::unique_ptr<Sink> inner_;
    bool closed_ = false;
    Status result_;
};

}  // namespace

Status openReplacingFileSink(const std::string& path, const std::string& shownName,
                             std::unique_ptr<Sink>& out) {
    out.reset();
    struct stat st;
    // A folder, a device or a pipe: nothing of its own to keep, and no
    // rename may take its place.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return openFileSink(path, shownName, true, out);
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    int mode = -1;
    struct stat own;
    if (::lstat(path.c_str(), &own) == 0 && S_ISREG(own.st_mode)) {
        // A file that may not be written is not replaced either.
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
            return failure(errno, "cannot open", shownName);
        mode = static_cast<int>(own.st_mode & 0777);
    }
    std::string named;
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system that makes no file without a name: a hidden one,
        // taken away again when the output fails.
        named = folder + "/.kem-XXXXXX";
        fd = ::mkostemp(named.data(), O_CLOEXEC);
        if (fd >= 0 && mode < 0) mode = static_cast<int>(newFileMode());
        if (fd < 0) named.clear();
    }
    if (fd < 0) return failure(errno, "cannot make the new file for", shownName);
    out = std::make_unique<ReplacingSink>(fd, folder, path, named, mode, shownName);
    return {};
}

}  // namespace rt
