// What other stations did: the count of their commits, the descriptor a
// waiting screen watches, and the fields and details changed since a record
// was read.
#include "runtime/files/sqlite/sqlite_driver_impl.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/files/file_error.h"

namespace rt::sqlite {

// Each file's data_version changes when another connection commits to it.
std::uint64_t SqliteDriver::changeCount() {
    if (notify_ >= 0) {
        // Events left unread would keep the descriptor readable and wake the waiting screen again
        // at once. It is opened non-blocking, so the loop ends when the queue is empty.
        char buf[4096];
        while (::read(notify_, buf, sizeof buf) > 0) {
        }
    }
    // Only a difference between two sums tells anything. A file whose statement can't be prepared
    // adds nothing.
    std::uint64_t sum = 0;
    for (auto& [decl, f] : files_) {
        int rc;
        sqlite3_stmt* s = stmt("PRAGMA " + ident(f->alias) + ".data_version", rc);
        if (!s) continue;
        if (sqlite3_step(s) == SQLITE_ROW)
            sum += static_cast<std::uint64_t>(sqlite3_column_int64(s, 0));
        sqlite3_reset(s);
    }
    return sum;
}

void SqliteDriver::watchFile(OpenFile& f) {
    char* real = realpath(f.path.c_str(), nullptr);
    std::string file = real ? real : f.path;
    std::free(real);
    (void)inotify_add_watch(notify_, file.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB);
}

int SqliteDriver::changeDescriptor() {
    if (notify_ < 0) {
        notify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // notify_ stays negative on failure, so the next call tries again.
        if (notify_ < 0) return -1;
        for (auto& [decl, f] : files_) watchFile(*f);
    }
    return notify_;
}

std::vector<Driver::LongText> SqliteDriver::longerThanField(const FileDecl& d) const {
    auto it = files_.find(&d);
    if (it == files_.end()) return {};
    return longTexts(d, it->second->lastStored);
}

// Compares the stored record with the texts kept when it was read, and returns the positions that
// differ, fields before memos. A record deleted meanwhile is reported as a failure, not as a
// change.
Status SqliteDriver::changedSinceRead(const FileDecl& d, std::vector<std::size_t>& fields) {
    fields.clear();
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    if (f->current == 0) return fail(d, kNoCurrentRecord, "No Current Record");
    int rc;
    // The empty second column keeps the fields starting at column 2, where readRow is told to find
    // them.
    sqlite3_stmt* s = stmt("SELECT recno, '', " + f->fieldList + " FROM " + ident(f->alias) +
                               ".records WHERE recno = ?1",
                           rc);
    if (!s) return sqlFail(d, rc);
    sqlite3_bind_int64(s, 1, f->current);
    rc = sqlite3_step(s);
    if (rc != SQLITE_ROW) {
        sqlite3_reset(s);
        if (rc == SQLITE_DONE) return fail(d, kRecordNotFound, cause::kDeletedByStation);
        return sqlFail(d, rc);
    }
    Row now;
    readRow(s, d, 2, now);
    sqlite3_reset(s);
    fields = changedTexts(d, f->lastStored, now.stored);
    if (d.details && f->detailsRead) {
        std::vector<DetailLine> lines;
        // storedDetails ends with SQLITE_DONE when it has read every line, so any other code is an
        // error.
        if (rc = storedDetails(*f, lines); rc != SQLITE_DONE) return sqlFail(d, rc);
        // The details count as one more position after the memos: with 5 fields and 2 memos they
        // are reported as 7.
        if (lines != f->detailsAsRead) fields.push_back(d.fields.size() + d.memos.size());
    }
    return setError(0);
}

}  // namespace rt::sqlite
