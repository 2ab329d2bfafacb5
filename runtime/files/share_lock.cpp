#include "runtime/files/share_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/files/file_error.h"

namespace rt {
namespace {

constexpr off_t kReadByte = 0;
constexpr off_t kWriteByte = 1;
constexpr off_t kDenyReadByte = 2;
constexpr off_t kDenyWriteByte = 3;
constexpr off_t kGuardByte = 8;

int lockByte(int fd, int cmd, short type, off_t byte) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    int rc;
    do {
        rc = fcntl(fd, cmd, &fl);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

// True when some other open holds a lock on the byte.
bool takenByOthers(int fd, off_t byte) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &fl) < 0) return true;
    return fl.l_type != F_UNLCK;
}

}  // namespace

ShareMode decodeShareMode(int mode) {
    const int access = mode & 0x0F;
    const int deny = mode & 0xF0;
    ShareMode m{};
    m.reads = access == 0 || access == 2;
    m.writes = access == 1 || access == 2;
    // 0x00 (compatibility) is taken as deny-all: nothing else is safe to
    // assume about an opener that says nothing.
    m.denyRead = deny == 0x00 || deny == 0x10 || deny == 0x30;
    m.denyWrite = deny == 0x00 || deny == 0x10 || deny == 0x20;
    return m;
}

// Opens the lock file without following a link: one that another user of the
// folder planted as a link, or that is not a plain file of ours with one
// name, is refused rather than created through or held open. Sets `made`
// when this call created it.
int openLockFile(const std::string& lockPath, bool& made, std::string& why) {
    made = false;
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
        made = true;
    } else if (errno == EEXIST) {
        fd = ::open(lockPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        why = errno == ELOOP
                  ? "the lock file " + lockPath + " is a link"
                  : "cannot open the lock file " + lockPath + ": " + std::strerror(errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != geteuid()) {
        why = "the lock file " + lockPath + " is not one of ours";
        ::close(fd);
        return -1;
    }
    return fd;
}

int ShareLock::acquire(const std::string& lockPath, int mode, std::string& why) {
    release();
    int fd = -1;
    bool made = false;
    // The guard byte is taken on the file that is at the path then: one that
    // another opener took away while this one waited is left for the new one.
    for (int attempt = 0;; ++attempt) {
        fd = openLockFile(lockPath, made, why);
        if (fd < 0) return kAccessDenied;
        if (lockByte(fd, F_OFD_SETLKW, F_WRLCK, kGuardByte) < 0) {
            why = "cannot lock " + lockPath + ": " + std::strerror(errno);
            ::close(fd);
            return kAccessDenied;
        }
        struct stat mine, there;
        if (fstat(fd, &mine) == 0 && lstat(lockPath.c_str(), &there) == 0 &&
            mine.st_ino == there.st_ino && mine.st_dev == there.st_dev)
            break;
        ::close(fd);
        if (attempt == 10) {
            why = "the lock file " + lockPath + " keeps changing";
            return kAccessDenied;
        }
    }
    const ShareMode m = decodeShareMode(mode);
    const char* refusal = nullptr;
    if (m.reads && takenByOthers(fd, kDenyReadByte))
        refusal = "another station denies reading it";
    else if (m.writes && takenByOthers(fd, kDenyWriteByte))
        refusal = "another station denies writing it";
    else if (m.denyRead && takenByOthers(fd, kReadByte))
        refusal = "another station has it open";
    else if (m.denyWrite && takenByOthers(fd, kWriteByte))
        refusal = "another station has it open for writing";
    if (!refusal) {
        const off_t mine[] = {m.reads ? kReadByte : -1, m.writes ? kWriteByte : -1,
                              m.denyRead ? kDenyReadByte : -1, m.denyWrite ? kDenyWriteByte : -1};
        for (off_t b : mine) {
            if (b >= 0 && lockByte(fd, F_OFD_SETLK, F_RDLCK, b) < 0) {
                refusal = "the share lock could not be taken";
                break;
            }
        }
    }
    (void)lockByte(fd, F_OFD_SETLK, F_UNLCK, kGuardByte);
    if (refusal) {
        why = std::string("File is in use: ") + refusal;
        ::close(fd);  // drops every lock of this description
        return kLocked;
    }
    fd_ = fd;
    path_ = lockPath;
    made_ = made;
    return 0;
}

void ShareLock::discard() {
    if (fd_ < 0) return;
    // Under the guard byte, and only while no other open holds a share: an
    // opener that comes later finds the path empty or a new file there.
    if (made_ && lockByte(fd_, F_OFD_SETLKW, F_WRLCK, kGuardByte) == 0) {
        bool shared = false;
        for (off_t b : {kReadByte, kWriteByte, kDenyReadByte, kDenyWriteByte})
            shared = shared || takenByOthers(fd_, b);
        if (!shared) ::unlink(path_.c_str());
    }
    release();
}

void ShareLock::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    made_ = false;
}

}  // namespace rt
