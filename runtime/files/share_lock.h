// Share modes between processes: DOS access and deny codes honoured with OS
// record locks on a small lock file beside each data file (<file>.lck),
// beside the real file where the data file is reached through links, so that
// every way to one file meets one lock. The lock file is a plain file of the
// user's own, never followed through a link.
//
// Lock file bytes, each held as a shared (read) lock by every opener it
// applies to: 0 reads the file, 1 writes it, 2 denies reading to others,
// 3 denies writing to others. Byte 8 is a short exclusive lock that makes
// "check, then take" one step. An open is refused when the access it asks
// for is denied by someone (their byte 2 or 3 is held) or when what it
// denies is held by someone (their byte 0 or 1). The locks belong to the
// open file description (Linux OFD locks), so two opens in one process
// meet the same rules as two processes, and closing the lock file never
// touches a lock that SQLite holds on the database itself.
#pragma once

#include <string>

namespace rt {

class ShareLock {
  public:
    ShareLock() = default;
    ~ShareLock() { release(); }
    ShareLock(const ShareLock&) = delete;
    ShareLock& operator=(const ShareLock&) = delete;

    // Takes the share of `mode` (a DOS open code) on `lockPath`. Returns 0,
    // or kLocked when the share is refused by another open, or kAccessDenied
    // when the lock file cannot be opened or is not ours (a link, another
    // user's file); `why` then says what happened.
    int acquire(const std::string& lockPath, int mode, std::string& why);
    void release();
    // Releases, and removes the lock file when acquire() made it and no other
    // open holds it: an open that failed leaves the folder as it was.
    void discard();
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
    std::string path_;
    bool made_ = false;
};

// The access (read, write) and deny (read, write) parts of a DOS open code.
struct ShareMode {
    bool reads, writes, denyRead, denyWrite;
};
ShareMode decodeShareMode(int mode);

}  // namespace rt
