// The details beside the records: their table, their reading, and their
// writing in one write with the record.
#include "runtime/files/sqlite/sqlite_driver_impl.h"

#include <cstring>
#include <iterator>

namespace rt::sqlite {

// The details table and the trigger that removes a record's lines with it;
// with a search, the triggers that note another program's writes of them.
std::string detailsSql(const FileDecl& d, const std::string& prefix) {
    return "CREATE TABLE IF NOT EXISTS " + prefix + kDetailsTable +
           "(recno INTEGER NOT NULL, line INTEGER NOT NULL, label TEXT NOT NULL DEFAULT '', "
           "value TEXT NOT NULL DEFAULT '', PRIMARY KEY(recno, line)) WITHOUT ROWID;\n"
           "CREATE TRIGGER IF NOT EXISTS " +
           prefix + kDetailsTrigger + " AFTER DELETE ON records BEGIN DELETE FROM " +
           kDetailsTable + " WHERE recno = old.recno; END;\n" +
           (d.search ? textindex::detailsTriggersSql(d, prefix) : std::string());
}

// A record and its lines are one write: the record's add, change or delete
// and the lines' in one savepoint. Without details the record is written
// as before, one statement.
Status SqliteDriver::add(const FileDecl& d) {
    OpenFile* f;
    if (Status s = needOpen(d, f, true); !s.ok()) return s;
    if (!d.details || (!f->hasDetails && d.details->buffer->empty())) return addRecord(d);
    Status s = atomically(*f, [&] {
        Status a = addRecord(d);
        if (a.ok()) a = storeDetails(*f);
        if (a.ok())
            if (int rc = reindexDetails(*f, f->current, {}, *d.details->buffer); rc != SQLITE_OK)
                a = sqlFail(d, rc);
        return a;
    });
    if (!s.ok()) {
        f->current = 0;
        return s;
    }
    f->detailsRead = true;
    f->detailsAsRead = *d.details->buffer;
    return s;
}

Status SqliteDriver::put(const FileDecl& d) {
    OpenFile* f;
    if (Status s = needOpen(d, f, true); !s.ok()) return s;
    if (!d.details || !f->detailsRead || f->current == 0 || *d.details->buffer == f->detailsAsRead)
        return putRecord(d);
    // Whatever refuses the change (the lines or the record changed by
    // another station, a duplicate key) does so before the lines are
    // written.
    Status s = atomically(*f, [&] {
        Status c = detailsUnchanged(*f);
        if (c.ok()) c = putRecord(d);
        if (c.ok()) c = storeDetails(*f);
        if (c.ok())
            if (int rc = reindexDetails(*f, f->current, f->detailsAsRead, *d.details->buffer);
                rc != SQLITE_OK)
                c = sqlFail(d, rc);
        return c;
    });
    if (s.ok()) {
        f->detailsRead = true;
        f->detailsAsRead = *d.details->buffer;
    }
    return s;
}

Status SqliteDriver::remove(const FileDecl& d) {
    OpenFile* f;
    if (Status s = needOpen(d, f, true); !s.ok()) return s;
    if (!d.details || !f->hasDetails || f->current == 0) return removeRecord(d);
    const sqlite3_int64 recno = f->current;
    return atomically(*f, [&] {
        if (f->detailsRead) {
            Status c = detailsUnchanged(*f);
            if (c.code == kRecordNotFound) {
                invalidate(*f);
                return setError(0);  // deleted already: gone as asked
            }
            if (!c.ok()) return c;
        }
        // The lines as stored, for the index.
        std::vector<DetailLine> lines = f->detailsAsRead;
        if (!f->detailsRead)
            if (int rc = storedDetails(*f, lines); rc != SQLITE_DONE) return sqlFail(d, rc);
        Status r = removeRecord(d);
        if (!r.ok()) return r;
        if (removed_)
            if (int rc = reindexDetails(*f, recno, lines, {}); rc != SQLITE_OK)
                return sqlFail(d, rc);
        // The trigger has taken the lines; a file whose trigger another
        // tool dropped loses them here.
        int rc;
        sqlite3_stmt* s =
            stmt("DELETE FROM " + ident(f->alias) + "." + kDetailsTable + " WHERE recno=?1", rc);
        if (!s) return sqlFail(d, rc);
        sqlite3_bind_int64(s, 1, recno);
        rc = sqlite3_step(s);
        sqlite3_reset(s);
        return rc == SQLITE_DONE ? setError(0) : sqlFail(d, rc);
    });
}

Status SqliteDriver::readDetails(const FileDecl& d) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    if (!d.details) return fail(d, kBadAccess, "Cannot Access File As Declared: no details");
    if (f->current == 0) return fail(d, kNoCurrentRecord, "No Current Record");
    std::vector<DetailLine> lines;
    if (int rc = storedDetails(*f, lines); rc != SQLITE_DONE) return sqlFail(d, rc);
    *d.details->buffer = lines;
    f->detailsAsRead = std::move(lines);
    f->detailsRead = true;
    return setError(0);
}

bool SqliteDriver::detailsTableThere(const OpenFile& f) {
    char* q = sqlite3_mprintf("SELECT count(*) FROM %Q.sqlite_schema WHERE name IN (%Q, %Q)",
                              f.alias.c_str(), kDetailsTable, kDetailsTrigger);
    sqlite3_stmt* s = nullptr;
    int n = 0;
    if (sqlite3_prepare_v2(db_, q, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    sqlite3_free(q);
    return n == 2;
}

// A details table of another layout is not ours; a missing one is added
// when the file is open for writing and the lock can be had, else later
// with the first lines written.
Status SqliteDriver::openDetails(const FileDecl& d, OpenFile& f) {
    if (!d.details) return setError(0);
    std::vector<std::string> cols;
    char* q = sqlite3_mprintf("SELECT name FROM pragma_table_info(%Q, %Q)", kDetailsTable,
                              f.alias.c_str());
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db_, q, -1, &s, nullptr);
    sqlite3_free(q);
    if (rc == SQLITE_OK)
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            cols.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) return sqlFail(d, rc);
    if (!cols.empty() &&
        cols != std::vector<std::string>(std::begin(kDetailsColumns), std::end(kDetailsColumns)))
        return fail(d, kBadAccess, "Cannot Access File As Declared: the details differ");
    f.hasDetails = detailsTableThere(f);
    if (!f.hasDetails && f.share.writes && !f.repairOnly) {
        std::string sql = detailsSql(d, ident(f.alias) + ".");
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK)
            f.hasDetails = true;
    }
    return setError(0);
}

// SQLITE_DONE when the lines are read.
int SqliteDriver::storedDetails(OpenFile& f, std::vector<DetailLine>& lines) {
    lines.clear();
    if (!f.hasDetails) return SQLITE_DONE;
    int rc;
    sqlite3_stmt* s = stmt("SELECT label, value FROM " + ident(f.alias) + "." + kDetailsTable +
                               " WHERE recno=?1 ORDER BY line",
                           rc);
    if (!s) return rc;
    sqlite3_bind_int64(s, 1, f.current);
    auto text = [&](int c) {
        const unsigned char* t = sqlite3_column_text(s, c);
        return std::string(t ? reinterpret_cast<const char*>(t) : "",
                           static_cast<std::size_t>(sqlite3_column_bytes(s, c)));
    };
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) lines.push_back({text(0), text(1)});
    sqlite3_reset(s);
    return rc;
}

// The stored lines must still be those read: another station that changed
// them, or removed the record, wins.
Status SqliteDriver::detailsUnchanged(OpenFile& f) {
    std::vector<DetailLine> stored;
    if (int rc = storedDetails(f, stored); rc != SQLITE_DONE) return sqlFail(*f.decl, rc);
    if (stored == f.detailsAsRead) {
        // The record itself may be gone, with no lines read or left.
        if (!stored.empty()) return setError(0);
        int rc;
        sqlite3_stmt* s = stmt("SELECT 1 FROM " + ident(f.alias) + ".records WHERE recno=?1", rc);
        if (!s) return sqlFail(*f.decl, rc);
        sqlite3_bind_int64(s, 1, f.current);
        rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc == SQLITE_ROW) return setError(0);
        if (rc != SQLITE_DONE) return sqlFail(*f.decl, rc);
    }
    return noRowWritten(f);
}

// The buffer's lines become the current record's, numbered from 1.
Status SqliteDriver::storeDetails(OpenFile& f) {
    const FileDecl& d = *f.decl;
    const std::vector<DetailLine>& lines = *d.details->buffer;
    int rc;
    if (!f.hasDetails) {
        if (lines.empty()) return setError(0);
        std::string sql = detailsSql(d, ident(f.alias) + ".");
        rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return sqlFail(d, rc);
        f.hasDetails = true;
    }
    const std::string table = ident(f.alias) + "." + kDetailsTable;
    sqlite3_stmt* s = stmt("DELETE FROM " + table + " WHERE recno=?1", rc);
    if (!s) return sqlFail(d, rc);
    sqlite3_bind_int64(s, 1, f.current);
    rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) return sqlFail(d, rc);
    if (lines.empty()) return setError(0);
    s = stmt("INSERT INTO " + table + "(recno, line, label, value) VALUES(?1, ?2, ?3, ?4)", rc);
    if (!s) return sqlFail(d, rc);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        sqlite3_bind_int64(s, 1, f.current);
        sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(i + 1));
        sqlite3_bind_text(s, 3, lines[i].label.data(), static_cast<int>(lines[i].label.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(s, 4, lines[i].value.data(), static_cast<int>(lines[i].value.size()),
                          SQLITE_STATIC);
        rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) return sqlFail(d, rc);
    }
    sqlite3_clear_bindings(s);
    return setError(0);
}

}  // namespace rt::sqlite
