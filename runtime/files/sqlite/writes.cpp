// Adding, changing and deleting a record, each compared with the record as
// read so that another station's change wins.
#include "runtime/files/sqlite/sqlite_driver_impl.h"

#include <cstring>

#include "runtime/files/file_error.h"

namespace rt::sqlite {

// Binds fields, memos, then sort keys, from parameter `first` on.
void SqliteDriver::bindRecord(sqlite3_stmt* s, const OpenFile& f, int first) {
    const FileDecl& d = *f.decl;
    int p = first;
    for (const auto& fd : d.fields) {
        std::string t = storedText(d.buffer + fd.offset, fd.length);
        sqlite3_bind_text(s, p++, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
    for (const auto& m : d.memos) {
        std::string t = storedText(reinterpret_cast<const char*>(m.buffer), m.length);
        sqlite3_bind_text(s, p++, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
    for (const auto& k : d.keys) bindKey(s, p++, formKey(f, k, d.buffer, false));
}

Status SqliteDriver::addRecord(const FileDecl& d) {
    OpenFile* f;
    if (Status s = needOpen(d, f, true); !s.ok()) return s;
    if (!d.search) return addRow(d, f);
    return atomically(*f, [&] {
        Status s = addRow(d, f);
        for (std::size_t p = 0; s.ok() && p < d.fields.size() + d.memos.size(); ++p) {
            const char* at =
                p < d.fields.size()
                    ? d.buffer + d.fields[p].offset
                    : reinterpret_cast<const char*>(d.memos[p - d.fields.size()].buffer);
            const std::size_t len =
                p < d.fields.size() ? d.fields[p].length : d.memos[p - d.fields.size()].length;
            if (int rc = reindexPart(*f, f->current, p, {}, storedText(at, len)); rc != SQLITE_OK)
                s = sqlFail(d, rc);
        }
        if (!s.ok()) f->current = 0;
        return s;
    });
}

Status SqliteDriver::addRow(const FileDecl& d, OpenFile* f) {
    std::string cols = f->fieldList, vals;
    int n = static_cast<int>(d.fields.size() + d.memos.size() + d.keys.size());
    for (const auto& k : d.keys) cols += "," + ident(sortKeyColumn(k));
    for (int i = 1; i <= n; ++i) vals += (i > 1 ? ",?" : "?") + std::to_string(i);
    int rc;
    sqlite3_stmt* s =
        stmt("INSERT INTO " + ident(f->alias) + ".records(" + cols + ") VALUES(" + vals + ")", rc);
    if (!s) return sqlFail(d, rc);
    bindRecord(s, *f, 1);
    rc = sqlite3_step(s);
    sqlite3_reset(s);
    invalidate(*f);
    if (rc != SQLITE_DONE) {
        // No current record shows that nothing was added, and lets
        // duplicate() look at every record.
        f->current = 0;
        if ((rc & 0xFF) == SQLITE_CONSTRAINT)
            return fail(d, kDuplicateKey, "Creates Duplicate Key");
        return sqlFail(d, rc);
    }
    f->current = sqlite3_last_insert_rowid(db_);
    f->heldAt.erase(f->current);
    keepAsWritten(*f, d);
    if (f->keySet || f->kind != CursorKind::None) pointAtCurrent(*f);
    return setError(0);
}

// Only the columns whose values differ from the record as read are set, so
// that SQLite rewrites only the indexes of the keys that changed. A key
// whose value changed also sets every field it is made of, so that its sort
// key always agrees with the stored fields, whatever another station wrote.
Status SqliteDriver::putRecord(const FileDecl& d) {
    OpenFile* f;
    if (Status s = needOpen(d, f, true); !s.ok()) return s;
    if (!d.search || f->current == 0) return putRow(d, f);
    return atomically(*f, [&] {
        const ReadMark mark = markRead(d);
        const sqlite3_int64 recno = f->current;
        // The index holds the texts as read, which the change compares with
        // the record (it fails when another station changed one it writes);
        // not knowing them, the texts stored now.
        const std::size_t n = d.fields.size() + d.memos.size();
        const bool known = asReadKnown(*f, d) && f->lastStored.size() == n;
        std::vector<std::string> stored;
        if (!known)
            if (int rc = storedTexts(*f, recno, stored); rc != SQLITE_OK) return sqlFail(d, rc);
        Status s = putRow(d, f);
        if (s.ok()) {
            const Change& c = lastChange_;
            for (std::size_t p = 0, j = 0; s.ok() && p < n && p < written_.size(); ++p) {
                if (!written_[p]) continue;
                const std::string none;
                const std::string& before = known               ? c.asRead[j].second
                                            : p < stored.size() ? stored[p]
                                                                : none;
                if (int rc = reindexPart(*f, recno, p, before, c.set[j].second); rc != SQLITE_OK)
                    s = sqlFail(d, rc);
                ++j;
            }
            if (!s.ok()) restoreRead(d, mark);
        }
        return s;
    });
}

Status SqliteDriver::putRow(const FileDecl& d, OpenFile* f) {
    if (f->current == 0) return fail(d, kNoCurrentRecord, "No Current Record");
    f->heldAt.erase(f->current);
    // The fields and memos written must still hold what was read: a station
    // that changed one since wins, and this put fails, writing nothing.
    lastChange_ = changeOf(*f, d, *f->collator);
    Change& change = lastChange_;
    std::vector<ColumnText>& cols = change.set;
    const std::vector<ColumnText>& asRead = change.asRead;
    // The parts this change writes, for the search index.
    written_ = change.written;
    const std::size_t firstKeyCol = change.firstKey;  // the sort keys come last

    int rc;
    sqlite3_stmt* s;
    if (cols.empty()) {
        written_.assign(written_.size(), false);
        // Nothing to write; the record must still be there.
        s = stmt("SELECT 1 FROM " + ident(f->alias) + ".records WHERE recno=?1", rc);
        if (!s) return sqlFail(d, rc);
        sqlite3_bind_int64(s, 1, f->current);
        rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return sqlFail(d, rc);
        invalidate(*f);
        if (rc == SQLITE_DONE) {
            f->current = 0;
            return fail(d, kRecordNotFound, cause::kDeletedByStation);
        }
        if (f->kind != CursorKind::Ended) pointAtCurrent(*f);
        return setError(0);
    }
    std::string set;
    for (std::size_t i = 0; i < cols.size(); ++i)
        set += (i ? "," : "") + ident(cols[i].first) + "=?" + std::to_string(i + 1);
    const int recnoParam = static_cast<int>(cols.size() + 1);
    s = putStmt("UPDATE " + ident(f->alias) + ".records SET " + set + " WHERE recno=?" +
                    std::to_string(recnoParam) + unchangedSince(asRead, recnoParam + 1),
                rc);
    if (!s) return sqlFail(d, rc);
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (i >= firstKeyCol) {
            bindKey(s, static_cast<int>(i + 1), cols[i].second);
            continue;
        }
        // The texts stay in lastChange_ until the statement is reset.
        sqlite3_bind_text(s, static_cast<int>(i + 1), cols[i].second.data(),
                          static_cast<int>(cols[i].second.size()), SQLITE_STATIC);
    }
    sqlite3_bind_int64(s, recnoParam, f->current);
    bindTexts(s, asRead, recnoParam + 1);
    rc = sqlite3_step(s);
    sqlite3_reset(s);
    invalidate(*f);
    if (rc != SQLITE_DONE) {
        if ((rc & 0xFF) == SQLITE_CONSTRAINT)
            return fail(d, kDuplicateKey, "Creates Duplicate Key");
        return sqlFail(d, rc);
    }
    if (sqlite3_changes(db_) == 0) return noRowWritten(*f);
    // The cursor's sort key of the record as written: the one just written,
    // or the one it was read with when that key did not change.
    const std::string* sk = nullptr;
    if (f->keyIndex >= 0) {
        const std::string column = sortKeyColumn(d.keys[f->keyIndex]);
        for (std::size_t i = firstKeyCol; i < cols.size(); ++i)
            if (cols[i].first == column) sk = &cols[i].second;
        if (!sk && f->currentSkKey == f->keyIndex) sk = &f->currentSk;
    }
    const std::string written = sk ? *sk : std::string();
    keepAsChanged(*f, d, change);
    if (f->kind != CursorKind::Ended) {
        if (f->keyIndex >= 0 && sk) {
            pointAtCurrent(*f, written);
            f->currentSk = written;
            f->currentSkKey = f->keyIndex;
        } else {
            pointAtCurrent(*f);
        }
    }
    return setError(0);
}

// " AND rtrim(col)=rtrim(?n) ..." for each column and its text as read,
// from parameter `first` on. Trailing blanks that another tool stored are no
// change: the text as read holds them as stored.
std::string SqliteDriver::unchangedSince(
    const std::vector<std::pair<std::string, std::string>>& was, int first) {
    std::string where;
    for (std::size_t i = 0; i < was.size(); ++i)
        where += " AND rtrim(" + ident(was[i].first) + ")=rtrim(?" + std::to_string(first + i) +
                 ")";
    return where;
}

void SqliteDriver::bindTexts(sqlite3_stmt* s,
                             const std::vector<std::pair<std::string, std::string>>& texts,
                             int first) {
    // The caller keeps the texts until the statement is reset.
    for (std::size_t i = 0; i < texts.size(); ++i)
        sqlite3_bind_text(s, static_cast<int>(first + i), texts[i].second.data(),
                          static_cast<int>(texts[i].second.size()), SQLITE_STATIC);
}

// A change or delete that found no row to write: the record is gone, or
// another station changed what this one read.
Status SqliteDriver::noRowWritten(OpenFile& f) {
    const FileDecl& d = *f.decl;
    int rc;
    sqlite3_stmt* s = stmt("SELECT 1 FROM " + ident(f.alias) + ".records WHERE recno=?1", rc);
    if (!s) return sqlFail(d, rc);
    sqlite3_bind_int64(s, 1, f.current);
    rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc == SQLITE_ROW) return fail(d, kChangedByOther, cause::kChangedByStation);
    if (rc != SQLITE_DONE) return sqlFail(d, rc);
    f.current = 0;
    return fail(d, kRecordNotFound, cause::kDeletedByStation);
}

// A record is deleted only as it was read: when another station changed it
// since, the delete fails and the record stays. One deleted already is gone
// as asked.
Status SqliteDriver::removeRecord(const FileDecl& d) {
    OpenFile* f;
    if (Status s = needOpen(d, f, true); !s.ok()) return s;
    if (!d.search || f->current == 0) return removeRow(d, f);
    return atomically(*f, [&] {
        const ReadMark mark = markRead(d);
        const sqlite3_int64 recno = f->current;
        std::vector<std::string> before;
        Status s = textsIndexed(*f, before);
        if (s.ok()) s = removeRow(d, f);
        // A record another station deleted first took its index rows with it.
        if (s.ok() && removed_) {
            for (std::size_t p = 0; s.ok() && p < before.size(); ++p)
                if (int rc = reindexPart(*f, recno, p, before[p], {}); rc != SQLITE_OK)
                    s = sqlFail(d, rc);
            if (!s.ok()) restoreRead(d, mark);
        }
        return s;
    });
}

Status SqliteDriver::removeRow(const FileDecl& d, OpenFile* f) {
    if (f->current == 0) return fail(d, kNoCurrentRecord, "No Current Record");
    f->heldAt.erase(f->current);
    const std::vector<ColumnText> was = deleteCheck(*f, d);
    int rc;
    sqlite3_stmt* s = stmt(
        "DELETE FROM " + ident(f->alias) + ".records WHERE recno=?1" + unchangedSince(was, 2), rc);
    if (!s) return sqlFail(d, rc);
    sqlite3_bind_int64(s, 1, f->current);
    bindTexts(s, was, 2);
    rc = sqlite3_step(s);
    sqlite3_reset(s);
    invalidate(*f);
    removed_ = rc == SQLITE_DONE && sqlite3_changes(db_) > 0;
    if (rc != SQLITE_DONE) return sqlFail(d, rc);
    if (sqlite3_changes(db_) == 0) {
        Status e = noRowWritten(*f);
        if (e.code != kRecordNotFound) return e;
    }
    // The cursor stays where the record was, so next() goes on after it.
    if (f->kind != CursorKind::Ended) pointAtCurrent(*f);
    f->current = 0;
    return setError(0);
}

}  // namespace rt::sqlite
