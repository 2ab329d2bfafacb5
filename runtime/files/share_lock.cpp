#include "runtime/files/share_lock.h"

#include <fcntl.h>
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

int ShareLock::acquire(const std::string& lockPath, int mode, std::string& why) {
    release();
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = "cannot open the lock file " + lockPath + ": " + std::strerror(errno);
        return kAccessDenied;
    }
    if (lockByte(fd, F_OFD_SETLKW, F_WRLCK, kGuardByte) < 0) {
        why = "cannot lock " + lockPath + ": " + std::strerror(errno);
        ::close(fd);
        return kAccessDenied;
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
    return 0;
}

void ShareLock::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace rt
