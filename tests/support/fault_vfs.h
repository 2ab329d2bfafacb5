// A failing disk for tests: a SQLite VFS that wraps the real one, counts the
// writes (write, truncate, sync, delete) SQLite makes to the files it watches,
// and fails the Nth of them as a full disk or an I/O error would. Installed
// as the default VFS, so every connection opened afterwards goes through it,
// and the files a connection attaches with it. A connection opened before
// install() keeps the real VFS.
//
//   kemtest::FaultVfs vfs;                  // installed, disarmed
//   vfs.arm(3, kemtest::Fault::kFull);      // the 3rd write fails: disk full
//   ... run the operation ...
//   vfs.disarm();
//   if (vfs.tripped()) ...                  // whether the fault was reached
//
// Only one instance at a time; the destructor gives the default back.
#pragma once

#include <string>
#include <vector>

namespace kemtest {

enum class Fault {
    kFull,     // the write fails with SQLITE_FULL (disk full)
    kIoError,  // the write fails with an I/O error
};

class FaultVfs {
  public:
    FaultVfs();
    ~FaultVfs();
    FaultVfs(const FaultVfs&) = delete;
    FaultVfs& operator=(const FaultVfs&) = delete;

    // Files whose path contains one of these are watched; none: every file.
    void watch(std::vector<std::string> substrings);

    // Counting starts again at zero. The `nth` write fails; with `sticky`
    // every write after it fails too (a disk that stays full), otherwise the
    // ones after it succeed (a passing fault).
    void arm(int nth, Fault fault, bool sticky = false);
    void disarm();

    // Writes counted since arm(), and whether the fault was reached.
    int writes() const;
    bool tripped() const;
    // Reads of the watched files since countReads(), armed or not: what an
    // operation costs on a file SQLite has not cached.
    void countReads();
    int reads() const;
    // What was failed, for a test's failure message ("write KEMBATIN.db-journal").
    const std::string& failedWhat() const;
};

// PRAGMA integrity_check of one database file through the real VFS, on a
// connection of its own (rolling back a journal a failed write left, as any
// later opener would). Returns "ok" or what SQLite found.
std::string integrityCheck(const std::string& path);

// Every row of the file's records table, every column, in record order: a
// text two states of a file can be compared by. Read as integrityCheck().
std::string tableDump(const std::string& path);

}  // namespace kemtest
