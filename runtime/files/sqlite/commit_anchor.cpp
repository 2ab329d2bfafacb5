// The commit anchor: the main database of the connection, kem-commit.db in
// the folder the files are opened in, never written, whose super-journal
// makes a commit over several files atomic; and the sweep of the
// super-journals a crash or a failed commit left.
#include "runtime/files/sqlite/sqlite_driver_impl.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "runtime/files/file_error.h"

namespace rt::sqlite {

// Opens the commit anchor as the connection's main database: a plain file of
// that name, a database (an empty file is one) in the rollback journal mode.
// One that is not is made anew while no super-journal is there that could
// name it. Returns what is wrong with it, empty when it can anchor.
std::string SqliteDriver::openAnchor() {
    const std::string path = anchorDir_ + "/" + kAnchorName;
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat st;
        const bool existed = lstat(path.c_str(), &st) == 0;
        if (existed && S_ISDIR(st.st_mode)) return cause::kIsFolder;
        if (existed && !S_ISREG(st.st_mode)) return "is not a plain file";
        int rc = sqlite3_open_v2(
            path.c_str(), &db_,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
            nullptr);
        if (rc != SQLITE_OK) {
            std::string why = "cannot be made: " + sqliteCause(rc, sqlite3_system_errno(db_)).text;
            sqlite3_close(db_);
            db_ = nullptr;
            return why;
        }
        if (!existed) anchorMade_ = true;
        std::string mode;
        rc =
            sqlite3_exec(db_, "SELECT count(*) FROM main.sqlite_schema", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) mode = pragmaText("PRAGMA main.journal_mode");
        if (mode == "wal") mode = pragmaText("PRAGMA main.journal_mode=DELETE");
        if (rc == SQLITE_OK && mode != "wal") return {};
        std::string why = rc != SQLITE_OK ? sqliteCause(rc).text : "is in WAL mode";
        sqlite3_close(db_);
        db_ = nullptr;
        if (attempt > 0 || !superJournals(anchorDir_).empty()) return why;
        if (::unlink(path.c_str()) != 0) return why;
    }
    return cause::kIoError;
}

// With no file open, after an open that failed or work that wrote nothing:
// the anchor this driver made goes again while nothing has used it.
void SqliteDriver::removeMadeAnchor() {
    if (!anchorMade_) return;
    anchorMade_ = false;
    const std::string path = anchorDir_ + "/" + kAnchorName;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
        superJournals(anchorDir_).empty())
        ::unlink(path.c_str());
}

// The super-journals in `dir`, by name.
std::vector<std::string> SqliteDriver::superJournals(const std::string& dir) {
    const std::string prefix = std::string(kAnchorName) + "-mj";
    std::vector<std::string> names;
    DIR* dp = opendir(dir.c_str());
    if (!dp) return names;
    while (dirent* e = readdir(dp))
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) names.push_back(e->d_name);
    closedir(dp);
    return names;
}

// Whether a super-journal names a journal that is still there.
bool namesLiveJournal(const std::string& path) {
    FILE* fp = std::fopen(path.c_str(), "rbe");
    if (!fp) return true;  // unread: leave it
    std::string content;
    char buf[4096];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, fp)) > 0) content.append(buf, got);
    std::fclose(fp);
    for (std::size_t pos = 0; pos < content.size();) {
        std::size_t end = content.find('\0', pos);
        if (end == std::string::npos) end = content.size();
        std::string child = content.substr(pos, end - pos);
        if (!child.empty() && access(child.c_str(), F_OK) == 0) return true;
        pos = end + 1;
    }
    return false;
}

// A super-journal is an orphan when none of the journals it names is still
// there (or it was left empty), and it is old enough that no commit can be
// writing it now. One that a journal still names is left to SQLite, which
// removes it when it rolls that journal back.
void SqliteDriver::sweepSuperJournals(const std::string& dir) {
    const time_t now = time(nullptr);
    for (const auto& n : superJournals(dir)) {
        const std::string p = dir + "/" + n;
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (now - st.st_mtime < 10) continue;
        if (!namesLiveJournal(p)) ::unlink(p.c_str());
    }
}

// After a failed commit over several files has been rolled back: the
// super-journal it made names no journal any more, and goes at once. Only
// those that were not there before the commit are looked at; the commit held
// the write locks of its files, so no other commit over them made one.
void SqliteDriver::sweepOwnSuperJournals() {
    if (!sweepAfterRollback_) return;
    sweepAfterRollback_ = false;
    for (const auto& n : superJournals(anchorDir_)) {
        if (superJournalsBefore_.count(n)) continue;
        const std::string p = anchorDir_ + "/" + n;
        struct stat st;
        if (lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !namesLiveJournal(p))
            ::unlink(p.c_str());
    }
    superJournalsBefore_.clear();
}

}  // namespace rt::sqlite
