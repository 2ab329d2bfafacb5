// Transactions over several files: the write locks taken at the start,
// their waits, the commit and the rollback.
#include "runtime/files/sqlite/sqlite_driver_impl.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <set>
#include <thread>

#include "runtime/files/file_error.h"

namespace rt::sqlite {

// A transaction's lock waits share the seconds begin() was given: each wait
// (the write locks at the start, pages spilled to the file, the commit)
// takes what is left of them, so that another program's reader that never
// ends holds the work back for those seconds in all, not for each wait.
int waitUntilDeadline(void* deadline, int count) {
    using namespace std::chrono;
    const auto end = *static_cast<const steady_clock::time_point*>(deadline);
    const auto now = steady_clock::now();
    if (now >= end) return 0;
    static constexpr int kStepsMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50};
    const int ms = count < static_cast<int>(std::size(kStepsMs)) ? kStepsMs[count] : 100;
    std::this_thread::sleep_for(std::min<steady_clock::duration>(milliseconds(ms), end - now));
    return 1;
}

// Who holds the lock SQLite refused a transaction over `files`: while each
// of them is open denying others to write, no station can write or open it
// to write, so the lock is another program's.
const char* SqliteDriver::lockHolder(std::span<const FileDecl* const> files) const {
    for (const FileDecl* d : files) {
        auto it = files_.find(d);
        if (it == files_.end() || !it->second->share.denyWrite) return cause::kLockedByStation;
    }
    return cause::kLockedByProgram;
}

Status SqliteDriver::begin(std::span<const FileDecl* const> given, int seconds) {
    if (inTxn_) return setError(kLocked, "A transaction is active already");
    // Every station takes the write locks in the order of the files' names.
    std::vector<const FileDecl*> files(given.begin(), given.end());
    std::sort(files.begin(), files.end(), [](const FileDecl* a, const FileDecl* b) {
        return std::strcmp(a->name, b->name) < 0;
    });
    for (const FileDecl* d : files) {
        OpenFile* f;
        if (Status s = needOpen(*d, f, true); !s.ok()) return s;
    }
    if (!db_) return setError(kNotOpen, "No file is open");
    if (files.size() > 1 && !anchorProblem_.empty())
        return setError(kUnsafeCommit, std::string(kAnchorName) + " " + anchorProblem_,
                        kAnchorName);
    txnDeadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(seconds, 0));
    sqlite3_busy_handler(db_, waitUntilDeadline, &txnDeadline_);
    int rc = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    const FileDecl* failed = nullptr;
    // A write that changes nothing takes each file's write lock now, waiting
    // at most the given time, so the transaction never fails later for want
    // of it (and files outside it stay free).
    for (const FileDecl* d : files) {
        if (rc != SQLITE_OK) break;
        std::string sql = "DELETE FROM " + ident(files_[d]->alias) + ".records WHERE 0";
        rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) failed = d;
    }
    if (rc != SQLITE_OK) {
        Cause c = sqliteCause(rc, sqlite3_system_errno(db_));
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        // After a timed-out lock the connection needs its busy handler again.
        sqlite3_busy_timeout(db_, kDefaultBusyMs);
        std::string file = failed ? name(*failed) : std::string();
        return setError(c.code, c.code == kLocked ? lockHolder(files) : c.text, file);
    }
    inTxn_ = true;
    txnFiles_.assign(files.begin(), files.end());
    for (auto& [decl, f] : files_) {
        invalidate(*f);
        f->staleCaughtUp = false;
        f->heldAt.clear();
    }
    return setError(0);
}

Status SqliteDriver::commit() {
    if (!inTxn_) return setError(kNoCurrentRecord, "No transaction is active");
    if (!indexWrites_.empty()) {
        // Still in the transaction when they fail: it may be tried again.
        int rc = sqlite3_exec(db_, "SAVEPOINT kem_index", nullptr, nullptr, nullptr);
        std::size_t written = 0;
        if (rc == SQLITE_OK) rc = writeIndexRows(written);
        if (rc != SQLITE_OK) {
            Cause c = sqliteCause(rc, sqlite3_system_errno(db_));
            sqlite3_exec(db_, "ROLLBACK TO kem_index; RELEASE kem_index", nullptr, nullptr,
                         nullptr);
            if (sqlite3_get_autocommit(db_)) {
                inTxn_ = false;
                txnFiles_.clear();
                indexWrites_.clear();
            }
            std::string file = txnFiles_.empty() ? std::string() : name(*txnFiles_.front());
            return setError(c.code, c.text, file);
        }
        sqlite3_exec(db_, "RELEASE kem_index", nullptr, nullptr, nullptr);
        indexWrites_.clear();
    }
    std::set<std::string> before;
    if (txnFiles_.size() > 1) {
        auto names = superJournals(anchorDir_);
        before.insert(names.begin(), names.end());
    }
    int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // Still in the transaction: the caller may try again or roll back.
        Cause c = sqliteCause(rc, sqlite3_system_errno(db_));
        sqlite3_busy_timeout(db_, kDefaultBusyMs);
        std::string file = txnFiles_.empty() ? std::string() : name(*txnFiles_.front());
        const char* holder = lockHolder(txnFiles_);
        sweepAfterRollback_ = txnFiles_.size() > 1;
        superJournalsBefore_ = std::move(before);
        if (sqlite3_get_autocommit(db_)) {
            inTxn_ = false;
            txnFiles_.clear();
            sweepOwnSuperJournals();
        }
        return setError(c.code, c.code == kLocked ? holder : c.text, file);
    }
    inTxn_ = false;
    txnFiles_.clear();
    sqlite3_busy_timeout(db_, kDefaultBusyMs);
    return setError(0);
}

Status SqliteDriver::rollback() {
    if (!inTxn_) return setError(kNoCurrentRecord, "No transaction is active");
    indexWrites_.clear();
    int rc = sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    inTxn_ = false;
    txnFiles_.clear();
    sqlite3_busy_timeout(db_, kDefaultBusyMs);
    for (auto& [decl, f] : files_) invalidate(*f);
    if (sqlite3_get_autocommit(db_)) sweepOwnSuperJournals();
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(db_))
        return setError(codeFor(rc), sqliteCause(rc).text);
    if (files_.empty()) closeConnection();
    return setError(0);
}

}  // namespace rt::sqlite
