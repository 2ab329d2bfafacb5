/*
 * Puts a VFS in front of SQLite's default one, which does the real work, and makes a chosen write,
 * truncate, sync or delete fail on demand. The constructor registers it as the default, so
 * connections opened afterwards without naming a VFS pass through it; each file they open is
 * wrapped and its changes are counted in the shared state. arm() picks the operation that fails,
 * and writes(), tripped() and failedWhat() report what happened. The database checks at the end go
 * round the shim, so they are neither counted nor failed. Connections must be closed before the
 * FaultVfs goes, since every wrapped file reaches its state through the global pointer.
 */
#include "tests/support/fault_vfs.h"

#include <sqlite3.h>

#include <cstring>
#include <stdexcept>

namespace kemtest {
namespace {

// One instance at a time, so the state is the shim's own.
struct State {
    sqlite3_vfs* real = nullptr;
    sqlite3_vfs shim{};
    std::vector<std::string> watched;
    bool armed = false;
    bool sticky = false;
    Fault fault = Fault::kFull;
    // Counts from 1, because the counter is raised before it is compared. With 0 and no sticky
    // fault nothing fails, which makes a plain counting run.
    int nth = 0;
    int count = 0;
    int reads = 0;
    bool tripped = false;
    std::string failedWhat;
};
State* g = nullptr;

// The base must stay the first member: SQLite knows only a sqlite3_file pointer, which is cast
// back to this type. SQLite supplies the memory without running constructors, so the name is a
// pointer, allocated on opening and freed on closing.
struct ShimFile {
    sqlite3_file base;
    sqlite3_file* real;  // lies right after this struct
    bool watched;
    std::string* name;
};

sqlite3_file* realOf(sqlite3_file* f) {
    return reinterpret_cast<ShimFile*>(f)->real;
}

// An empty list watches every named file. A temporary file has no name and is never watched.
bool isWatched(const char* path) {
    if (!path) return false;
    if (g->watched.empty()) return true;
    for (const auto& w : g->watched)
        if (std::strstr(path, w.c_str())) return true;
    return false;
}

// Counts one write; true when it is to fail.
bool failNow(bool watched, const char* what, const std::string* name) {
    if (!g->armed || !watched) return false;
    ++g->count;
    // With nth = 3, a plain fault fails the third operation only, a sticky one the third and all
    // that follow.
    if (g->count == g->nth || (g->sticky && g->count > g->nth)) {
        // Keeps the first failure only, so later ones of a sticky fault do not hide where it
        // began.
        if (!g->tripped) g->failedWhat = std::string(what) + " " + (name ? *name : "");
        g->tripped = true;
        return true;
    }
    return false;
}

int writeError(int ioCode) {
    // A full disk gives the same code for writes and truncates; the other fault gives the code of
    // the operation. Syncs and deletes do not come here and return their own I/O error for both.
    return g->fault == Fault::kFull ? SQLITE_FULL : ioCode;
}

// Closes the real file and frees the name, but not the file structures, which lie in SQLite's
// memory.
int xClose(sqlite3_file* f) {
    auto* s = reinterpret_cast<ShimFile*>(f);
    int rc = s->real->pMethods ? s->real->pMethods->xClose(s->real) : SQLITE_OK;
    delete s->name;
    s->name = nullptr;
    return rc;
}
int xRead(sqlite3_file* f, void* p, int n, sqlite3_int64 off) {
    // Reads are counted whether or not a fault is armed.
    if (reinterpret_cast<ShimFile*>(f)->watched) ++g->reads;
    return realOf(f)->pMethods->xRead(realOf(f), p, n, off);
}
int xWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
    auto* s = reinterpret_cast<ShimFile*>(f);
    if (failNow(s->watched, "write", s->name)) return writeError(SQLITE_IOERR_WRITE);
    return s->real->pMethods->xWrite(s->real, p, n, off);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    auto* s = reinterpret_cast<ShimFile*>(f);
    if (failNow(s->watched, "truncate", s->name)) return writeError(SQLITE_IOERR_TRUNCATE);
    return s->real->pMethods->xTruncate(s->real, size);
}
int xSync(sqlite3_file* f, int flags) {
    auto* s = reinterpret_cast<ShimFile*>(f);
    if (failNow(s->watched, "sync", s->name)) return SQLITE_IOERR_FSYNC;
    return s->real->pMethods->xSync(s->real, flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int xLock(sqlite3_file* f, int l) {
    return realOf(f)->pMethods->xLock(realOf(f), l);
}
int xUnlock(sqlite3_file* f, int l) {
    return realOf(f)->pMethods->xUnlock(realOf(f), l);
}
int xCheckReservedLock(sqlite3_file* f, int* out) {
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int xSectorSize(sqlite3_file* f) {
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int xDeviceCharacteristics(sqlite3_file* f) {
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}
// Memory-mapped reads would bypass the counted writes' files: refused, so
// SQLite reads through xRead. Shared memory is WAL's, which no file uses.
int xFetch(sqlite3_file*, sqlite3_int64, int, void** pp) {
    *pp = nullptr;
    return SQLITE_OK;
}
int xUnfetch(sqlite3_file*, sqlite3_int64, void*) {
    return SQLITE_OK;
}

// Version 3 is what makes SQLite look at the two fetch entries at the end of the table.
const sqlite3_io_methods kMethods = {
    3,
    xClose,
    xRead,
    xWrite,
    xTruncate,
    xSync,
    xFileSize,
    xLock,
    xUnlock,
    xCheckReservedLock,
    xFileControl,
    xSectorSize,
    xDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,  // no shared memory
    xFetch,
    xUnfetch,
};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* s = reinterpret_cast<ShimFile*>(f);
    // Must be cleared first: SQLite closes any file whose method table is set, even when opening
    // it failed.
    s->base.pMethods = nullptr;
    s->real = reinterpret_cast<sqlite3_file*>(s + 1);
    s->watched = isWatched(name);
    s->name = nullptr;
    int rc = g->real->xOpen(g->real, name, s->real, flags, outFlags);
    // Tests the real method table and not the result code, because a failed open may still leave a
    // file that has to be closed. Setting the shim's table then makes SQLite call xClose.
    if (s->real->pMethods) {
        s->base.pMethods = &kMethods;
        s->name = new std::string(name ? name : "(temporary)");
    }
    return rc;
}
int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
    // A journal's delete is the commit point of a rollback journal.
    std::string n = name ? name : "";
    // Fails before the real delete, so the journal stays on disk and the transaction can still be
    // rolled back from it.
    if (failNow(isWatched(name), "delete", &n)) return SQLITE_IOERR_DELETE;
    return g->real->xDelete(g->real, name, syncDir);
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return g->real->xAccess(g->real, name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return g->real->xFullPathname(g->real, name, n, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name) {
    return g->real->xDlOpen(g->real, name);
}
void xDlError(sqlite3_vfs*, int n, char* msg) {
    g->real->xDlError(g->real, n, msg);
}
void (*xDlSym(sqlite3_vfs*, void* h, const char* sym))(void) {
    return g->real->xDlSym(g->real, h, sym);
}
void xDlClose(sqlite3_vfs*, void* h) {
    g->real->xDlClose(g->real, h);
}
int xRandomness(sqlite3_vfs*, int n, char* out) {
    return g->real->xRandomness(g->real, n, out);
}
int xSleep(sqlite3_vfs*, int us) {
    return g->real->xSleep(g->real, us);
}
int xCurrentTime(sqlite3_vfs*, double* t) {
    return g->real->xCurrentTime(g->real, t);
}
int xGetLastError(sqlite3_vfs*, int n, char* out) {
    return g->real->xGetLastError ? g->real->xGetLastError(g->real, n, out) : 0;
}
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) {
    return g->real->xCurrentTimeInt64(g->real, t);
}

}  // namespace

FaultVfs::FaultVfs() {
    if (g) throw std::logic_error("one FaultVfs at a time");
    // Initialization registers the built-in VFSes, and the one that is default at this point
    // becomes the real one.
    sqlite3_initialize();
    g = new State;
    g->real = sqlite3_vfs_find(nullptr);
    sqlite3_vfs& v = g->shim;
    v.iVersion = 2;
    // SQLite allocates this many bytes for each open file: the wrapper, then the real VFS's own
    // structure right behind it.
    v.szOsFile = static_cast<int>(sizeof(ShimFile)) + g->real->szOsFile;
    v.mxPathname = g->real->mxPathname;
    v.zName = "kem-fault";
    v.xOpen = xOpen;
    v.xDelete = xDelete;
    v.xAccess = xAccess;
    v.xFullPathname = xFullPathname;
    v.xDlOpen = xDlOpen;
    v.xDlError = xDlError;
    v.xDlSym = xDlSym;
    v.xDlClose = xDlClose;
    v.xRandomness = xRandomness;
    v.xSleep = xSleep;
    v.xCurrentTime = xCurrentTime;
    v.xGetLastError = xGetLastError;
    v.xCurrentTimeInt64 = xCurrentTimeInt64;
    sqlite3_vfs_register(&g->shim, 1);
}

FaultVfs::~FaultVfs() {
    // The shim structure lies inside the state, so it has to leave SQLite's list before the state
    // is deleted.
    sqlite3_vfs_unregister(&g->shim);
    sqlite3_vfs_register(g->real, 1);
    delete g;
    g = nullptr;
}

void FaultVfs::watch(std::vector<std::string> substrings) {
    g->watched = std::move(substrings);
}

// Starts a new count, so nth is relative to this call. The watched names and the read count stay
// as they are.
void FaultVfs::arm(int nth, Fault fault, bool sticky) {
    g->armed = true;
    g->nth = nth;
    g->fault = fault;
    g->sticky = sticky;
    g->count = 0;
    g->tripped = false;
    g->failedWhat.clear();
}

// The count and the record of the failure stay readable until the next arm().
void FaultVfs::disarm() {
    g->armed = false;
}
int FaultVfs::writes() const {
    return g->count;
}
void FaultVfs::countReads() {
    g->reads = 0;
}
int FaultVfs::reads() const {
    return g->reads;
}
bool FaultVfs::tripped() const {
    return g->tripped;
}
const std::string& FaultVfs::failedWhat() const {
    return g->failedWhat;
}

namespace {

// Runs one query on a connection of its own through the real VFS; each row
// becomes its columns joined by '|' and ended by a line feed.
std::string query(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    std::string vfs = g ? g->real->zName : "";
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE,
                             vfs.empty() ? nullptr : vfs.c_str());
    if (rc != SQLITE_OK) {
        std::string e = sqlite3_errstr(rc);
        // SQLite usually hands out a connection even when opening fails, and it must be closed as
        // well.
        sqlite3_close(db);
        return "cannot open: " + e;
    }
    std::string out;
    sqlite3_stmt* s = nullptr;
    rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(s);
        if (rc != SQLITE_ROW) break;
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            const unsigned char* t = sqlite3_column_text(s, c);
            if (c) out += '|';
            out += t ? reinterpret_cast<const char*>(t) : "NULL";
        }
        out += '\n';
    }
    // Covers a failed prepare, which skips the loop, as well as a failed step. The message has to
    // be read before the statement and the connection are released.
    if (rc != SQLITE_DONE) out += std::string("failed: ") + sqlite3_errmsg(db);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

}  // namespace

// A sound database gives "ok", without the line feed that ends each row.
std::string integrityCheck(const std::string& path) {
    std::string out = query(path, "PRAGMA integrity_check");
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The fixed order by record number lets dumps taken before and after a fault be compared as
// strings.
std::string tableDump(const std::string& path) {
    return query(path, "SELECT * FROM records ORDER BY recno");
}

}  // namespace kemtest
