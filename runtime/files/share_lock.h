// Share modes between processes: DOS access and deny codes honoured with OS
// record locks on a small lock file beside each data file (<file>.lck).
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
    // when the lock file cannot be opened; `why` then says what happened.
    int acquire(const std::string& lockPath, int mode, std::string& why);
    void release();
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// The access (read, write) and deny (read, write) parts of a DOS open code.
struct ShareMode {
    bool reads, writes, denyRead, denyWrite;
};
ShareMode decodeShareMode(int mode);

}  // namespace rt
