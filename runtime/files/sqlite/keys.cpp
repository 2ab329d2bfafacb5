// The sort keys: the collation record of a file, the rows another tool
// wrote without their keys, and the rebuild that forms every key again.
#include "runtime/files/sqlite/sqlite_driver_impl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>

#include "runtime/files/text_index.h"
#include "runtime/text/collation.h"

namespace rt::sqlite {

// Whether a row holds a sort key that no value forms: another tool's row
// written without its keys (an empty BLOB, NULL, a text or a number), which
// would stand apart from the order of its value and mislead every step and
// change made through that key. Every such key sorts before the key of blank
// fields, the lowest a value forms, so one look at the start of each index
// finds them, however long the file.
bool SqliteDriver::unkeyedRows(const OpenFile& f) {
    const FileDecl& d = *f.decl;
    const std::string blank = blankRecord(d);
    for (const auto& k : d.keys) {
        const std::string sk = ident(sortKeyColumn(k));
        const std::string sql = "SELECT " + sk + " FROM " + ident(f.alias) +
                                ".records INDEXED BY " + ident(keyIndexName(k)) + " ORDER BY " +
                                sk + ", recno LIMIT 1";
        sqlite3_stmt* s = nullptr;
        bool unkeyed = false;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW) {
            if (sqlite3_column_type(s, 0) != SQLITE_BLOB) {
                unkeyed = true;
            } else {
                const std::string lowest = formKey(f, k, blank.data(), false);
                const void* p = sqlite3_column_blob(s, 0);
                const std::string first(p ? static_cast<const char*>(p) : "",
                                        static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
                unkeyed = first < lowest;
            }
        }
        sqlite3_finalize(s);
        if (unkeyed) return true;
    }
    return false;
}

// The file's record of its collation: one row of locale and version. False
// when there is none (or it is not one row of two texts).
bool SqliteDriver::readCollation(const OpenFile& f, CollationRecord& recorded) {
    sqlite3_stmt* s = nullptr;
    std::string sql = "SELECT locale, version FROM " + ident(f.alias) + "." + kCollationTable;
    // A file without the table fails to prepare: it records nothing.
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return false;
    }
    int rows = 0;
    bool texts = true;
    while (sqlite3_step(s) == SQLITE_ROW && ++rows == 1) {
        texts =
            sqlite3_column_type(s, 0) == SQLITE_TEXT && sqlite3_column_type(s, 1) == SQLITE_TEXT;
        if (!texts) break;
        recorded.locale = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        recorded.version = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    }
    sqlite3_finalize(s);
    return rows == 1 && texts;
}

// The statements that record the collation in a file, in place of any
// record it held.
std::string collationSql(const std::string& prefix, const Collator& c) {
    char* q = sqlite3_mprintf(
        "DROP TABLE IF EXISTS %s%s;\nCREATE TABLE %s%s(locale TEXT NOT NULL, version TEXT NOT "
        "NULL);\nINSERT INTO %s%s VALUES(%Q, %Q);\n",
        prefix.c_str(), kCollationTable, prefix.c_str(), kCollationTable, prefix.c_str(),
        kCollationTable, c.locale().c_str(), c.version().c_str());
    std::string sql = q;
    sqlite3_free(q);
    return sql;
}

Status SqliteDriver::build(const FileDecl& d, const BuildProgress& progress) {
    auto it = files_.find(&d);
    if (it == files_.end()) return fail(d, kNotOpen, "File Not Open: open it exclusively first");
    OpenFile& f = *it->second;
    if (!(f.share.denyRead && f.share.denyWrite && f.share.writes))
        return fail(d, kAccessDenied,
                    "Access Denied: the keys are rebuilt only when open exclusively");
    if (inTxn_) return fail(d, kLocked, "The keys cannot be rebuilt inside a transaction");
    dropStatements(f.alias);
    const std::string a = ident(f.alias);
    auto exec = [&](const std::string& sql) {
        return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    };
    int rc = exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return sqlFail(d, rc);
    // The work ahead, each pass weighed by what it costs a record (measured
    // on a file of a million companies): forming the keys 5, making each
    // index 1, the search index 22 a record and 5 a line of details, the
    // commit 4. Told before the look through the file, which takes seconds
    // on a large one, so that a caller shows it at once.
    constexpr std::uint64_t kKeysPass = 5, kIndexPass = 1, kSearchRecord = 22, kSearchLine = 5,
                            kCommit = 4;
    std::uint64_t records = 0, lines = 0, done = 0, total = 0;
    if (progress) {
        auto count = [&](const std::string& table) {
            sqlite3_stmt* s = nullptr;
            std::uint64_t n = 0;
            if (sqlite3_prepare_v2(db_, ("SELECT count(*) FROM " + table).c_str(), -1, &s,
                                   nullptr) == SQLITE_OK &&
                sqlite3_step(s) == SQLITE_ROW)
                n = static_cast<std::uint64_t>(sqlite3_column_int64(s, 0));
            sqlite3_finalize(s);
            return n;
        };
        records = count(a + ".records");
        if (d.search && d.details && detailsTableThere(f))
            lines = count(a + "." + ident(kDetailsTable));
        std::uint64_t indexes = 0;
        for (const auto& k : d.keys) indexes += k.unique() ? 2 : 1;
        total = (d.keys.empty() ? 0 : records * (kKeysPass + indexes * kIndexPass)) +
                (d.search ? records * kSearchRecord + lines * kSearchLine : 0) +
                records * kCommit;
        total = std::max<std::uint64_t>(total, 1);
    }
    auto tell = [&](std::uint64_t now) {
        if (progress) progress(std::min(now, total), total);
    };
    tell(0);
    // Keys formed again over damaged pages would spread the damage: the
    // file is looked through first, under the write lock, and left alone.
    if (Status s = quickCheck(d, f); !s.ok()) {
        exec("ROLLBACK");
        return setError(s.code, s.text, s.file);
    }
    auto names = [&](const std::string& sql) {
        std::vector<std::string> out;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return out;
    };
    // The key file is the declared keys' sort-key columns and indexes; the
    // indexes go and are made again below. Whatever else the table carries
    // (another tool's index or column) stays as it is.
    std::set<std::string> declaredIndexes;
    for (const auto& k : d.keys) {
        declaredIndexes.insert(keyIndexName(k));
        declaredIndexes.insert(uniqueIndexName(k));
    }
    for (const auto& n : names("SELECT name FROM " + a +
                               ".sqlite_schema WHERE type='index' AND tbl_name='records' AND sql "
                               "IS NOT NULL")) {
        if (rc == SQLITE_OK && declaredIndexes.count(n))
            rc = exec("DROP INDEX " + a + "." + ident(n));
    }
    std::set<std::string> want;
    for (const auto& k : d.keys) want.insert(sortKeyColumn(k));
    // The schema argument, not a schema prefix: a prefixed table-valued
    // pragma reads the first attached file that has the table.
    std::set<std::string> have;
    // A sort-key column that an older file declared TEXT keeps its type and
    // holds the BLOB keys as they are (a TEXT column converts numbers only),
    // which spares rewriting the whole table once for each key.
    char* q = sqlite3_mprintf("SELECT name FROM pragma_table_info('records', %Q)", f.alias.c_str());
    for (const auto& n : names(q))
        if (n.rfind("sk_", 0) == 0) have.insert(n);
    sqlite3_free(q);
    for (const auto& n : want)
        if (rc == SQLITE_OK && !have.count(n))
            rc = exec("ALTER TABLE " + a + ".records ADD COLUMN " + ident(n) +
                      " BLOB NOT NULL DEFAULT x''");
    // The keys are formed in the file's own collation, or in the station's
    // for a file that records none, by this version of the collator.
    if (!f.collator) f.collator = &newFileCollator();
    if (rc == SQLITE_OK) rc = exec(collationSql(a + ".", *f.collator));
    // Every sort key is computed again from its fields.
    if (rc == SQLITE_OK && !d.keys.empty()) {
        std::string sel = "SELECT recno";
        for (const auto& fd : d.fields) sel += "," + ident(unprefixed(fd.name));
        sel += " FROM " + a + ".records";
        std::string upd = "UPDATE " + a + ".records SET ";
        for (std::size_t i = 0; i < d.keys.size(); ++i)
            upd += (i ? "," : "") + ident(sortKeyColumn(d.keys[i])) + "=?" +
                   std::to_string(i + 1);
        upd += " WHERE recno=?" + std::to_string(d.keys.size() + 1);
        sqlite3_stmt *s = nullptr, *u = nullptr;
        rc = sqlite3_prepare_v2(db_, sel.c_str(), -1, &s, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db_, upd.c_str(), -1, &u, nullptr);
        std::string rec(d.recordLength, '\0');
        while (rc == SQLITE_OK) {
            int r = sqlite3_step(s);
            if (r == SQLITE_DONE) break;
            if (r != SQLITE_ROW) {
                rc = r;
                break;
            }
            int c = 1;
            for (const auto& fd : d.fields) {
                decodeInto(sqlite3_column_text(s, c), sqlite3_column_bytes(s, c),
                           rec.data() + fd.offset, fd.length);
                ++c;
            }
            for (std::size_t i = 0; i < d.keys.size(); ++i)
                bindKey(u, static_cast<int>(i + 1), formKey(f, d.keys[i], rec.data(), false));
            sqlite3_bind_int64(u, static_cast<int>(d.keys.size() + 1), sqlite3_column_int64(s, 0));
            rc = sqlite3_step(u);
            rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
            sqlite3_reset(u);
            if (++done % 100 == 0) tell(done * kKeysPass);
        }
        sqlite3_finalize(s);
        sqlite3_finalize(u);
    }
    if (rc == SQLITE_OK) {
        // One index at a time, so that the rebuild can tell how far it is.
        done = records * kKeysPass;
        tell(done);
        const std::string sql = schemaSql(d, a + ".", false);
        const char* at = sql.c_str();
        while (rc == SQLITE_OK && *at) {
            sqlite3_stmt* s = nullptr;
            const char* tail = at;
            rc = sqlite3_prepare_v2(db_, at, -1, &s, &tail);
            if (!s) break;
            rc = sqlite3_step(s);
            rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
            sqlite3_finalize(s);
            at = tail;
            tell(done += records * kIndexPass);
        }
    }
    if (rc == SQLITE_OK && d.search) {
        rc = exec(textindex::schemaSql(d, a + ".") +
                  textindex::staleSql(d, a + ".", detailsTableThere(f)));
        if (rc == SQLITE_OK)
            rc = fillTextIndex(f, [&](std::uint64_t indexed, std::uint64_t detailLines) {
                tell(done + indexed * kSearchRecord + detailLines * kSearchLine);
            });
    }
    if (rc != SQLITE_OK) {
        Status e = sqlFail(d, rc);
        exec("ROLLBACK");
        return e;
    }
    tell(total - records * kCommit);
    rc = exec("COMMIT");
    if (rc != SQLITE_OK) {
        Status e = sqlFail(d, rc);
        exec("ROLLBACK");
        return e;
    }
    tell(total);
    f.repairOnly = false;
    invalidate(f);
    return setError(0);
}

}  // namespace rt::sqlite
