// The connection every open file is attached to, its prepared statements,
// and the failures it reports.
#include "runtime/files/sqlite/sqlite_driver_impl.h"

#include <cstring>
#include <filesystem>

#include "runtime/files/file_error.h"

namespace rt::sqlite {

int SqliteDriver::codeFor(int rc) {
    return sqliteCause(rc).code;
}

// The text is the cause alone: the messages name the file where they show it.
Status SqliteDriver::sqlFail(const FileDecl& d, int rc) {
    Cause c = sqliteCause(rc, db_ ? sqlite3_system_errno(db_) : 0);
    return fail(d, c.code, c.text);
}

Status SqliteDriver::needOpen(const FileDecl& d, OpenFile*& f, bool write) {
    auto it = files_.find(&d);
    if (it == files_.end()) return fail(d, kNotOpen, "File Not Open");
    f = it->second.get();
    if (f->repairOnly) return fail(d, kInvalidKeyFile, "Invalid Key File: rebuild the keys");
    if (write && !f->share.writes) return fail(d, kAccessDenied, "File is open for reading only");
    return setError(0);
}

Status SqliteDriver::ensureConnection() {
    if (db_) return setError(0);
    std::error_code ec;
    anchorDir_ = std::filesystem::current_path(ec).string();
    anchorProblem_.clear();
    anchorMade_ = false;
    // An orphan super-journal goes first, so that an anchor that cannot be
    // used is recreated when no super-journal is left that names it.
    sweepSuperJournals(anchorDir_);
    anchorProblem_ = openAnchor();
    if (!anchorProblem_.empty()) {
        // Single-file work goes on without the anchor, on a main database in
        // memory; begin() refuses a transaction over several files.
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
        int rc =
            sqlite3_open_v2(":memory:", &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            std::string text = std::string("Cannot start the file services: ") + sqlite3_errstr(rc);
            sqlite3_close(db_);
            db_ = nullptr;
            return setError(kIoError, text);
        }
    }
    sqlite3_extended_result_codes(db_, 1);
    // The files' triggers are for other programs: they note what those
    // write for the search index, which this driver keeps itself (and it
    // removes a record's details itself).
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_busy_timeout(db_, kDefaultBusyMs);
    return setError(0);
}

// The text a pragma answers ("" when it fails).
std::string SqliteDriver::pragmaText(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(s, 0);
        if (t) out = reinterpret_cast<const char*>(t);
    }
    sqlite3_finalize(s);
    return out;
}

void SqliteDriver::closeConnection() {
    for (auto& [sql, s] : stmts_) sqlite3_finalize(s);
    stmts_.clear();
    for (auto& [sql, s] : putStmts_) sqlite3_finalize(s);
    putStmts_.clear();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

sqlite3_stmt* SqliteDriver::stmt(const std::string& sql, int& rc) {
    auto it = stmts_.find(sql);
    if (it != stmts_.end()) {
        sqlite3_reset(it->second);
        rc = SQLITE_OK;
        return it->second;
    }
    sqlite3_stmt* s = nullptr;
    rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    if (rc != SQLITE_OK) return nullptr;
    stmts_[sql] = s;
    return s;
}

sqlite3_stmt* SqliteDriver::putStmt(const std::string& sql, int& rc) {
    for (auto it = putStmts_.begin(); it != putStmts_.end(); ++it) {
        if (it->first != sql) continue;
        putStmts_.splice(putStmts_.begin(), putStmts_, it);
        sqlite3_reset(it->second);
        rc = SQLITE_OK;
        return it->second;
    }
    sqlite3_stmt* s = nullptr;
    rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    if (rc != SQLITE_OK) return nullptr;
    putStmts_.emplace_front(sql, s);
    if (putStmts_.size() > kPutStatements) {
        sqlite3_finalize(putStmts_.back().second);
        putStmts_.pop_back();
    }
    return s;
}

void SqliteDriver::dropStatements(const std::string& alias) {
    const std::string tag = ident(alias) + ".";
    for (auto it = stmts_.begin(); it != stmts_.end();) {
        if (it->first.find(tag) != std::string::npos) {
            sqlite3_finalize(it->second);
            it = stmts_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = putStmts_.begin(); it != putStmts_.end();) {
        if (it->first.find(tag) != std::string::npos) {
            sqlite3_finalize(it->second);
            it = putStmts_.erase(it);
        } else {
            ++it;
        }
    }
}

void SqliteDriver::finalizeFile(OpenFile& f) {
    dropStatements(f.alias);
    if (db_) {
        std::string sql = "DETACH DATABASE " + ident(f.alias);
        sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    }
    f.lock.release();
}

}  // namespace rt::sqlite

namespace rt {

std::unique_ptr<Driver> makeSqliteDriver() {
    return std::make_unique<sqlite::SqliteDriver>();
}

Driver& defaultDriver() {
    static sqlite::SqliteDriver driver;
    return driver;
}

}  // namespace rt
