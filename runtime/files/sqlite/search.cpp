// The search index (text_index.h), kept with every write, filled by the
// key rebuild, and the searches through it.
#include "runtime/files/sqlite/sqlite_driver_impl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>

#include "runtime/files/text_index.h"

namespace rt::sqlite {

// The details as one part of the index: a line each, its label and value.
std::string detailsText(const std::vector<DetailLine>& lines) {
    std::string out;
    for (const auto& l : lines) {
        if (!out.empty()) out += '\n';
        // Lines Phone/12 and Fax/34 give "Phone 12", a line break, then "Fax 34". An empty list
        // gives an empty text, which gets no index row.
        out += l.label + " " + l.value;
    }
    return out;
}

// Tells whether the index in the file is the one this declaration would make: the same table text,
// one matching version row, and the same stale table and triggers. A query that can't be prepared
// finds nothing, so its check fails like a difference does.
bool SqliteDriver::textIndexValid(const FileDecl& d, const OpenFile& f) {
    const std::string a = ident(f.alias);
    bool table = false;
    {
        sqlite3_stmt* s = nullptr;
        std::string sql = "SELECT sql FROM " + a + ".sqlite_schema WHERE type='table' AND name='" +
                          textindex::kTable + "'";
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(s, 0);
            // SQLite keeps the text of the CREATE statement, so even a change of spacing in
            // tableSql makes existing indexes invalid.
            table = t && std::string(reinterpret_cast<const char*>(t)) == textindex::tableSql();
        }
        sqlite3_finalize(s);
    }
    if (!table) return false;
    sqlite3_stmt* s = nullptr;
    std::string sql = "SELECT version FROM " + a + "." + textindex::kVersionTable;
    int rows = 0;
    bool same = false;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) == SQLITE_OK)
        while (sqlite3_step(s) == SQLITE_ROW) {
            ++rows;
            const unsigned char* t = sqlite3_column_text(s, 0);
            // Holds the answer for the last row read only, which is why the row count must also be
            // exactly one.
            same = t && std::string(reinterpret_cast<const char*>(t)) == textindex::version(d);
        }
    sqlite3_finalize(s);
    if (rows != 1 || !same) return false;
    // The table and triggers that note another program's writes, each as made.
    const std::vector<textindex::SchemaObject> want =
        textindex::staleSchema(d, detailsTableThere(f));
    // Each wanted object found as made adds 1. With 3 wanted, one of the same name but another
    // type or text adds 4, and as the sum never falls it can't come back to 3. A missing object
    // leaves it below 3.
    std::size_t found = 0;
    sql = "SELECT type, name, sql FROM " + a + ".sqlite_schema WHERE type IN ('table', 'trigger')";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) == SQLITE_OK)
        while (sqlite3_step(s) == SQLITE_ROW) {
            auto col = [&](int c) {
                const unsigned char* t = sqlite3_column_text(s, c);
                return std::string(t ? reinterpret_cast<const char*>(t) : "");
            };
            const std::string type = col(0), name = col(1), text = col(2);
            for (const auto& o : want)
                if (o.name == name) found += o.type == type && o.sql == text ? 1 : want.size() + 1;
        }
    sqlite3_finalize(s);
    return found == want.size();
}

// The file's data_version: it changes when another connection commits.
std::int64_t SqliteDriver::dataVersion(OpenFile& f) {
    int rc;
    sqlite3_stmt* s = stmt("PRAGMA " + ident(f.alias) + ".data_version", rc);
    // -1 stands for a version that could not be read.
    if (!s) return -1;
    std::int64_t v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_reset(s);
    return v;
}

// Whether the matches must be looked for again: this station wrote the file
// since they were found, or another committed to it. Matches read from the
// records are read afresh with every batch.
bool SqliteDriver::searchOutdated(OpenFile& f) {
    const SearchState& st = *f.search;
    // A connection's own commits don't change the data_version it sees, so this station's writes
    // need a flag of their own.
    if (st.stale) return true;
    return st.listed && dataVersion(f) != st.dataVersion;
}

// Brings the index up to date with what other programs wrote (the rows their
// triggers left in the stale table), with the file's write lock held: out
// with the text each row held, in with the text stored now.
Status SqliteDriver::catchUp(OpenFile& f) {
    const FileDecl& d = *f.decl;
    // The flag spares reading the stale table again once it has been found empty or has been
    // worked off.
    if (!d.search || f.staleCaughtUp) return setError(0);
    const std::string stale = ident(f.alias) + "." + textindex::kStaleTable;
    int rc;
    // The rowid is the record number times the slots plus the part, so this order brings the parts
    // of a record together and the second loop below reads each record's texts once.
    sqlite3_stmt* q = stmt("SELECT rowid, was FROM " + stale + " ORDER BY rowid", rc);
    if (!q) return sqlFail(d, rc);
    // The rows are gathered first so that the query is finished before the index is written and
    // the stale table emptied.
    std::vector<std::pair<sqlite3_int64, std::string>> rows;
    while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(q, 1);
        rows.emplace_back(sqlite3_column_int64(q, 0),
                          std::string(t ? reinterpret_cast<const char*>(t) : "",
                                      static_cast<std::size_t>(sqlite3_column_bytes(q, 1))));
    }
    sqlite3_reset(q);
    if (rc != SQLITE_DONE) return sqlFail(d, rc);
    if (rows.empty()) {
        f.staleCaughtUp = true;
        return setError(0);
    }
    const std::string table = ident(f.alias) + "." + textindex::kTable;
    // Runs one index statement and leaves its result in the shared rc, with SQLITE_DONE turned
    // into SQLITE_OK. The text is bound without a copy, so doc must stay unchanged until the step
    // is done.
    auto write = [&](const std::string& sql, sqlite3_int64 rowid, const std::string& doc) {
        sqlite3_stmt* s = stmt(sql, rc);
        if (!s) return;
        sqlite3_bind_int64(s, 1, rowid);
        sqlite3_bind_text(s, 2, doc.data(), static_cast<int>(doc.size()), SQLITE_STATIC);
        rc = sqlite3_step(s);
        sqlite3_reset(s);
        rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
    };
    // FTS5's delete command takes out the words it is given without checking them against the row.
    // It must get the very text that was put in, or the index goes wrong.
    const std::string out = "INSERT INTO " + table + "(" + textindex::kTable +
                            ", rowid, folded) VALUES('delete', ?1, ?2)";
    const std::string in = "INSERT INTO " + table + "(rowid, folded) VALUES(?1, ?2)";
    std::string doc;
    rc = SQLITE_OK;
    for (const auto& [rowid, was] : rows) {
        doc.clear();
        textindex::appendDocument(was, doc);
        // A text that gives an empty document was never put in, so there is nothing to take out.
        if (!doc.empty()) write(out, rowid, doc);
        if (rc != SQLITE_OK) return sqlFail(d, rc);
    }
    // The details are the last part, after the fields and memos.
    const std::size_t detailsPart = textindex::partCount(d) - 1;
    sqlite3_int64 recno = -1;
    std::vector<std::string> texts;
    for (const auto& [rowid, was] : rows) {
        const std::size_t part = textindex::partOf(d, rowid);
        if (textindex::recordOf(d, rowid) != recno) {
            recno = textindex::recordOf(d, rowid);
            // A record that has been deleted gives an empty list and no error. Its old rows are
            // then out and none goes back in.
            if ((rc = storedTexts(f, recno, texts)) != SQLITE_OK) return sqlFail(d, rc);
        }
        doc.clear();
        if (part == detailsPart) {
            // storedDetails is given no record number and works on the current record, so
            // f.current is lent to it and put back before any return.
            const sqlite3_int64 current = f.current;
            std::vector<DetailLine> lines;
            f.current = recno;
            // A deleted record has no details to read; SQLITE_DONE is what storedDetails gives on
            // success, so both ways pass the same test.
            rc = texts.empty() ? SQLITE_DONE : storedDetails(f, lines);
            f.current = current;
            if (rc != SQLITE_DONE) return sqlFail(d, rc);
            rc = SQLITE_OK;
            textindex::appendDocument(detailsText(lines), doc);
        } else if (part < texts.size() && textindex::searched(d, part)) {
            textindex::appendDocument(texts[part], doc);
        }
        if (!doc.empty()) write(in, rowid, doc);
        if (rc != SQLITE_OK) return sqlFail(d, rc);
    }
    // The notes are deleted only when every row has been brought up to date, and the flag is set
    // last, so a failure on the way isn't taken for done.
    const std::string empty = "DELETE FROM " + stale;
    if ((rc = sqlite3_exec(db_, empty.c_str(), nullptr, nullptr, nullptr)) != SQLITE_OK)
        return sqlFail(d, rc);
    // Matches found before this may lack records that the new rows would give.
    if (f.search) f.search->stale = true;
    f.staleCaughtUp = true;
    return setError(0);
}

// The records another program wrote since the index last followed: every
// one is a candidate of every search. False when there are too many to list.
bool SqliteDriver::staleRecords(OpenFile& f, std::vector<sqlite3_int64>& recnos) {
    recnos.clear();
    const FileDecl& d = *f.decl;
    int rc;
    sqlite3_stmt* q = stmt(
        "SELECT rowid FROM " + ident(f.alias) + "." + textindex::kStaleTable + " LIMIT ?1", rc);
    if (!q) return false;
    // One row more than the limit is asked for, so that exactly the limit can be told from too
    // many.
    sqlite3_bind_int(q, 1, kListedRows + 1);
    int rows = 0;
    while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
        ++rows;
        // Parts of a record that follow each other give its number once. The limit still counts
        // rows: a record with three noted parts uses up three.
        const sqlite3_int64 r = textindex::recordOf(d, sqlite3_column_int64(q, 0));
        if (recnos.empty() || recnos.back() != r) recnos.push_back(r);
    }
    sqlite3_reset(q);
    return rc == SQLITE_DONE && rows <= kListedRows;
}

// Hands the details over as a single part, so a change to one line replaces the index row of all
// the lines.
int SqliteDriver::reindexDetails(OpenFile& f, sqlite3_int64 recno,
                                 const std::vector<DetailLine>& before,
                                 const std::vector<DetailLine>& after) {
    if (!f.decl->search) return SQLITE_OK;
    return reindexPart(f, recno, textindex::partCount(*f.decl) - 1, detailsText(before),
                       detailsText(after));
}

// Replaces the index row of a part: out with the text it was put in with,
// in with the new one (an empty text has none).
int SqliteDriver::reindexPart(OpenFile& f, sqlite3_int64 recno, std::size_t part,
                              std::string_view before, std::string_view after) {
    const FileDecl& d = *f.decl;
    if (!textindex::searched(d, part)) return SQLITE_OK;
    // Set before the texts are compared, so a write that leaves this part's text as it was
    // outdates the matches too.
    if (f.search) f.search->stale = true;
    if (before == after) return SQLITE_OK;
    std::string was, now;
    textindex::appendDocument(before, was);
    textindex::appendDocument(after, now);
    // Different texts can still give the same document, and then the index row is already right.
    if (was == now) return SQLITE_OK;
    // With 10 slots, part 3 of record 12 has rowid 123, and dividing by 10 gives record 12 again.
    // This holds only while every part number is below the slots, and fillTextIndex must number
    // its rows the same way.
    const sqlite3_int64 rowid = recno * textindex::slots(d) + static_cast<sqlite3_int64>(part);
    const std::string table = ident(f.alias) + "." + textindex::kTable;
    int rc = SQLITE_OK;
    auto write = [&](const std::string& sql, const std::string& doc) {
        sqlite3_stmt* s = stmt(sql, rc);
        if (!s) return;
        sqlite3_bind_int64(s, 1, rowid);
        sqlite3_bind_text(s, 2, doc.data(), static_cast<int>(doc.size()), SQLITE_STATIC);
        rc = sqlite3_step(s);
        sqlite3_reset(s);
        rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
    };
    // The removal is queued before the new text. The entries point to the OpenFile, so it has to
    // outlive them.
    if (inTxn_) {
        // Written at the commit: see IndexWrite.
        if (!was.empty()) indexWrites_.push_back({&f, rowid, true, std::move(was)});
        if (!now.empty()) indexWrites_.push_back({&f, rowid, false, std::move(now)});
        // A large transaction (an import, a rename of many companies) writes
        // them as it goes, a stretch at a time: held to its commit, they
        // took memory in step with it, a gigabyte for a million cards.
        if (indexWrites_.size() >= kIndexWritesHeld) {
            // Only the rows that went in are dropped from the queue. If the fourth of five fails,
            // written is 3 and the last two stay, still in order.
            std::size_t written = 0;
            rc = writeIndexRows(written);
            indexWrites_.erase(indexWrites_.begin(),
                               indexWrites_.begin() + static_cast<std::ptrdiff_t>(written));
        }
        return rc;
    }
    if (!was.empty())
        write("INSERT INTO " + table + "(" + textindex::kTable +
                  ", rowid, folded) VALUES('delete', ?1, ?2)",
              was);
    // The new text isn't put in when the removal failed, or the rowid would hold the words of
    // both.
    if (rc == SQLITE_OK && !now.empty())
        write("INSERT INTO " + table + "(rowid, folded) VALUES(?1, ?2)", now);
    return rc;
}

// The index rows a transaction changed, written into the index in the order
// they were asked for.
int SqliteDriver::writeIndexRows(std::size_t& written) {
    int rc = SQLITE_OK;
    written = 0;
    for (const IndexWrite& w : indexWrites_) {
        const std::string table = ident(w.file->alias) + "." + textindex::kTable;
        sqlite3_stmt* s =
            stmt(w.remove ? "INSERT INTO " + table + "(" + textindex::kTable +
                                ", rowid, folded) VALUES('delete', ?1, ?2)"
                          : "INSERT INTO " + table + "(rowid, folded) VALUES(?1, ?2)",
                 rc);
        if (!s) return rc;
        sqlite3_bind_int64(s, 1, w.rowid);
        sqlite3_bind_text(s, 2, w.doc.data(), static_cast<int>(w.doc.size()), SQLITE_STATIC);
        rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) return rc;
        rc = SQLITE_OK;
        ++written;
    }
    return rc;
}

// The texts the index holds for the current record, fields then memos: the
// texts as read, which a change or delete finds unchanged or fails, or else
// the texts stored now.
Status SqliteDriver::textsIndexed(OpenFile& f, std::vector<std::string>& texts) {
    // These texts serve to take rows out of the index, so they must be the ones it was given, not
    // the changed ones about to be stored.
    if (asReadKnown(f, *f.decl)) {
        texts = asReadTexts(f, *f.decl);
        return setError(0);
    }
    if (int rc = storedTexts(f, f.current, texts); rc != SQLITE_OK) return sqlFail(*f.decl, rc);
    return setError(0);
}

// The record's texts as stored now, fields then memos.
int SqliteDriver::storedTexts(OpenFile& f, sqlite3_int64 recno, std::vector<std::string>& texts) {
    int rc;
    sqlite3_stmt* s =
        stmt("SELECT " + f.fieldList + " FROM " + ident(f.alias) + ".records WHERE recno = ?1", rc);
    if (!s) return rc;
    sqlite3_bind_int64(s, 1, recno);
    rc = sqlite3_step(s);
    // Cleared after the step, so an empty list with SQLITE_OK means there is no such record;
    // catchUp relies on this.
    texts.clear();
    if (rc == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            // The text is fetched before its length, since sqlite3_column_bytes then counts the
            // bytes of that same text. With the length given, a zero byte inside doesn't cut it
            // short.
            const unsigned char* t = sqlite3_column_text(s, c);
            texts.emplace_back(t ? reinterpret_cast<const char*>(t) : "",
                               static_cast<std::size_t>(sqlite3_column_bytes(s, c)));
        }
    sqlite3_reset(s);
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Every record into the empty index, inside the rebuild's transaction.
int SqliteDriver::fillTextIndex(OpenFile& f,
                                const std::function<void(std::uint64_t, std::uint64_t)>& indexed) {
    // Reads the table once for fields and memos and once for the details, writing a row for each
    // part that has words. No old text is taken out, which is why the index must be empty at the
    // start.
    const FileDecl& d = *f.decl;
    sqlite3_stmt *s = nullptr, *ins = nullptr;
    std::string sel = "SELECT recno, " + f.fieldList + " FROM " + ident(f.alias) + ".records";
    std::string put = "INSERT INTO " + ident(f.alias) + "." + textindex::kTable +
                      "(rowid, folded) VALUES(?1, ?2)";
    int rc = sqlite3_prepare_v2(db_, sel.c_str(), -1, &s, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db_, put.c_str(), -1, &ins, nullptr);
    const std::size_t parts = d.fields.size() + d.memos.size();
    const sqlite3_int64 slots = textindex::slots(d);
    std::string doc;
    std::uint64_t records = 0;
    while (rc == SQLITE_OK) {
        // Progress is told after each 100 records with a line count of 0, and in the second pass
        // after each 100 detail lines. An empty function is allowed and skips it.
        if (indexed && records > 0 && records % 100 == 0) indexed(records, 0);
        int r = sqlite3_step(s);
        if (r == SQLITE_DONE) break;
        if (r != SQLITE_ROW) {
            rc = r;
            break;
        }
        ++records;
        const sqlite3_int64 recno = sqlite3_column_int64(s, 0);
        for (std::size_t p = 0; rc == SQLITE_OK && p < parts; ++p) {
            if (!textindex::searched(d, p)) continue;
            // Column 0 is the record number, so part p is in column p + 1.
            const int c = static_cast<int>(p) + 1;
            const unsigned char* t = sqlite3_column_text(s, c);
            doc.clear();
            textindex::appendDocument(
                std::string_view(t ? reinterpret_cast<const char*>(t) : "",
                                 static_cast<std::size_t>(sqlite3_column_bytes(s, c))),
                doc);
            if (doc.empty()) continue;
            // The same numbering as in reindexPart, so that later changes find these rows.
            sqlite3_bind_int64(ins, 1, recno * slots + static_cast<sqlite3_int64>(p));
            sqlite3_bind_text(ins, 2, doc.data(), static_cast<int>(doc.size()), SQLITE_STATIC);
            rc = sqlite3_step(ins);
            rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
            sqlite3_reset(ins);
        }
    }
    sqlite3_finalize(s);
    s = nullptr;
    // The details, record by record, as one part each.
    if (rc == SQLITE_OK && d.details && detailsTableThere(f)) {
        // The order by record matters: if a record's lines came in two runs, it would be written
        // twice under one rowid.
        std::string q = "SELECT recno, label, value FROM " + ident(f.alias) + "." + kDetailsTable +
                        " ORDER BY recno, line";
        rc = sqlite3_prepare_v2(db_, q.c_str(), -1, &s, nullptr);
        std::vector<DetailLine> lines;
        sqlite3_int64 of = 0;
        std::uint64_t lineCount = 0;
        // Writes the lines gathered so far as the details of record "of". It does nothing on an
        // empty list, as at the first line read, or after an error.
        auto flush = [&] {
            if (lines.empty() || rc != SQLITE_OK) return;
            doc.clear();
            textindex::appendDocument(detailsText(lines), doc);
            lines.clear();
            if (doc.empty()) return;
            sqlite3_bind_int64(
                ins, 1, of * slots + static_cast<sqlite3_int64>(textindex::partCount(d) - 1));
            sqlite3_bind_text(ins, 2, doc.data(), static_cast<int>(doc.size()), SQLITE_STATIC);
            rc = sqlite3_step(ins);
            rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
            sqlite3_reset(ins);
        };
        while (rc == SQLITE_OK) {
            int r = sqlite3_step(s);
            if (r != SQLITE_ROW) {
                if (r != SQLITE_DONE) rc = r;
                break;
            }
            if (indexed && ++lineCount % 100 == 0) indexed(records, lineCount);
            const sqlite3_int64 recno = sqlite3_column_int64(s, 0);
            // Must come before "of" changes. With lines of records 3, 3 and 7, the third line
            // writes the two gathered ones under record 3, and the call after the loop writes
            // those of 7.
            if (recno != of) flush();
            of = recno;
            auto text = [&](int c) {
                const unsigned char* t = sqlite3_column_text(s, c);
                return std::string(t ? reinterpret_cast<const char*>(t) : "",
                                   static_cast<std::size_t>(sqlite3_column_bytes(s, c)));
            };
            lines.push_back({text(1), text(2)});
        }
        flush();
        sqlite3_finalize(s);
    }
    sqlite3_finalize(ins);
    if (rc == SQLITE_OK) {
        // FTS5's optimize command merges the pieces the many inserts left into one, which makes
        // later searches quicker.
        std::string sql = "INSERT INTO " + ident(f.alias) + "." + textindex::kTable + "(" +
                          textindex::kTable + ") VALUES('optimize')";
        rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    }
    return rc;
}

// Whether a record read holds every word of the search in its searched
// parts.
bool SqliteDriver::rowMatches(OpenFile& f, const Row& row) {
    const FileDecl& d = *f.decl;
    // Without a search every record passes, so the steps can ask this of any row.
    if (!f.search) return true;
    // The documents are kept with the search so that their memory is used again for the next row.
    std::vector<std::string>& docs = f.search->docs;
    // One place more than the stored texts, for the details at the end.
    docs.resize(row.stored.size() + 1);
    for (std::size_t p = 0; p < row.stored.size(); ++p) {
        docs[p].clear();
        if (textindex::searched(d, p)) textindex::appendDocument(row.stored[p], docs[p]);
    }
    // Details left from the row before would otherwise count as words of this one.
    docs.back().clear();
    if (textindex::holdsAll(docs, f.search->words)) return true;
    // The details are read only for a record whose fields do not hold
    // every word.
    if (!d.details || !f.hasDetails) return false;
    int rc;
    sqlite3_stmt* s = stmt("SELECT label, value FROM " + ident(f.alias) + "." + kDetailsTable +
                               " WHERE recno=?1 ORDER BY line",
                           rc);
    if (!s) return false;
    sqlite3_bind_int64(s, 1, row.recno);
    std::vector<DetailLine> lines;
    auto text = [&](int c) {
        const unsigned char* t = sqlite3_column_text(s, c);
        return std::string(t ? reinterpret_cast<const char*>(t) : "",
                           static_cast<std::size_t>(sqlite3_column_bytes(s, c)));
    };
    while (sqlite3_step(s) == SQLITE_ROW) lines.push_back({text(0), text(1)});
    sqlite3_reset(s);
    if (lines.empty()) return false;
    // The details join the documents of the fields, so a record also matches when one word is in a
    // field and another in a detail line.
    textindex::appendDocument(detailsText(lines), docs.back());
    return textindex::holdsAll(docs, f.search->words);
}

// Looks for the records of the search's words in the index. When one word's
// rows are few, the records they belong to that hold every word are listed;
// otherwise the steps read the records and keep those that hold the words.
Status SqliteDriver::findMatches(OpenFile& f) {
    // Index hits only narrow the records down; rowMatches decides on each. When this returns with
    // listed still false and no error, the search stands and is answered by reading the records.
    const FileDecl& d = *f.decl;
    SearchState& st = *f.search;
    st.listed = false;
    st.stale = false;
    st.matches.clear();
    st.ordered.clear();
    // Meant to equal no key of the cursor, so that searchStep orders the new matches afresh.
    st.orderKey = -2;
    const sqlite3_int64 slots = textindex::slots(d);
    bool any = false;
    std::vector<sqlite3_int64> best;
    int rc;
    // A search inside a transaction sees the transaction's own writes.
    if (inTxn_ && !indexWrites_.empty()) {
        std::size_t written = 0;
        // The queued rows must be in the index before it is asked, or records changed in this
        // transaction would be missed.
        if ((rc = writeIndexRows(written)) != SQLITE_OK) return sqlFail(d, rc);
        indexWrites_.clear();
    }
    sqlite3_stmt* q = stmt("SELECT rowid FROM " + ident(f.alias) + "." + textindex::kTable +
                               " WHERE " + textindex::kTable + " MATCH ?1 LIMIT ?2",
                           rc);
    if (!q) return sqlFail(d, rc);
    for (const auto& w : st.words) {
        // A word the index can't look up narrows nothing here, but rowMatches still checks it.
        if (!textindex::indexed(w)) continue;
        const std::string expr = textindex::matchExpression(w);
        sqlite3_bind_text(q, 1, expr.data(), static_cast<int>(expr.size()), SQLITE_STATIC);
        sqlite3_bind_int(q, 2, kListedRows + 1);
        std::vector<sqlite3_int64> recs;
        int rows = 0;
        while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
            // Rows are counted, not records: a word found in three parts of a record counts three
            // towards the limit.
            ++rows;
            const sqlite3_int64 r = sqlite3_column_int64(q, 0) / slots;
            if (recs.empty() || recs.back() != r) recs.push_back(r);
        }
        sqlite3_reset(q);
        if (rc != SQLITE_DONE) return sqlFail(d, rc);
        if (rows > kListedRows) continue;  // many: not listed by this word
        // The intersection below needs both lists sorted and without doubles.
        std::sort(recs.begin(), recs.end());
        recs.erase(std::unique(recs.begin(), recs.end()), recs.end());
        // Words matching records 3, 7, 9 and 7, 9, 12 leave 7 and 9. The flag tells "no word
        // listed yet" from a list that has become empty, which must stay empty.
        if (any) {
            std::vector<sqlite3_int64> both;
            std::set_intersection(best.begin(), best.end(), recs.begin(), recs.end(),
                                  std::back_inserter(both));
            best.swap(both);
        } else {
            best.swap(recs);
            any = true;
        }
    }
    // Every word was too common or not indexed, so there is no list to start from.
    if (!any) return setError(0);
    std::vector<sqlite3_int64> stale;
    if (!staleRecords(f, stale)) return setError(0);  // read the records instead
    // The index may not hold the present text of these records, so they are added after the words
    // were intersected: 7, 9 with stale 4, 9 gives 4, 7, 9.
    if (!stale.empty()) {
        std::vector<sqlite3_int64> all;
        std::set_union(best.begin(), best.end(), stale.begin(), stale.end(),
                       std::back_inserter(all));
        best.swap(all);
    }
    sqlite3_stmt* s = stmt("SELECT recno, '', " + f.fieldList + " FROM " + ident(f.alias) +
                               ".records WHERE recno = ?1",
                           rc);
    if (!s) return sqlFail(d, rc);
    Row row;
    for (sqlite3_int64 r : best) {
        sqlite3_bind_int64(s, 1, r);
        rc = sqlite3_step(s);
        // A candidate whose record is gone gives SQLITE_DONE and is passed over.
        if (rc == SQLITE_ROW) {
            readRow(s, d, 2, row);
            if (rowMatches(f, row)) st.matches.push_back(r);
        }
        sqlite3_reset(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return sqlFail(d, rc);
    }
    st.listed = true;
    st.dataVersion = dataVersion(f);
    return setError(0);
}

// A step through the listed matches, in the order of the cursor's key.
Status SqliteDriver::searchStep(OpenFile& f, bool forward) {
    const FileDecl& d = *f.decl;
    SearchState& st = *f.search;
    int rc;
    // The ordered list is kept between steps and built again only after findMatches or when the
    // cursor goes over to another key.
    if (st.orderKey != f.keyIndex) {
        st.ordered.clear();
        if (f.keyIndex >= 0) {
            const std::string sk = ident(sortKeyColumn(d.keys[f.keyIndex]));
            sqlite3_stmt* s =
                stmt("SELECT " + sk + " FROM " + ident(f.alias) + ".records WHERE recno = ?1", rc);
            if (!s) return sqlFail(d, rc);
            for (sqlite3_int64 r : st.matches) {
                sqlite3_bind_int64(s, 1, r);
                rc = sqlite3_step(s);
                if (rc == SQLITE_ROW) {
                    // Sort keys are read as bytes, and std::string compares them as unsigned
                    // bytes, just as SQLite orders blobs. A null or empty key becomes an empty
                    // string.
                    const void* b = sqlite3_column_blob(s, 0);
                    st.ordered.emplace_back(
                        std::string(b ? static_cast<const char*>(b) : "",
                                    static_cast<std::size_t>(sqlite3_column_bytes(s, 0))),
                        r);
                }
                sqlite3_reset(s);
                if (rc != SQLITE_ROW && rc != SQLITE_DONE) return sqlFail(d, rc);
            }
            // Pairs with the same sort key fall in the order of their record numbers, so each has
            // one definite place.
            std::sort(st.ordered.begin(), st.ordered.end());
        } else {
            // With the same empty key in every pair, only the record numbers decide the
            // comparison.
            for (sqlite3_int64 r : st.matches) st.ordered.emplace_back(std::string(), r);
        }
        st.orderKey = f.keyIndex;
    }
    const auto& v = st.ordered;
    // The first listed record past the cursor in the step's direction.
    std::ptrdiff_t i;
    if (f.kind == CursorKind::Start) {
        i = forward ? 0 : static_cast<std::ptrdiff_t>(v.size()) - 1;
    } else {
        const std::pair<std::string, sqlite3_int64> at{f.keyIndex >= 0 ? f.sk : std::string(),
                                                       f.recno};
        // With records 3, 7, 9 and the cursor at 7, a step forward starts at 7 when inclusive and
        // at 9 when not; a step back starts at 7 or at 3.
        if (forward) {
            auto it = f.inclusive ? std::lower_bound(v.begin(), v.end(), at)
                                  : std::upper_bound(v.begin(), v.end(), at);
            i = it - v.begin();
        } else {
            auto it = f.inclusive ? std::upper_bound(v.begin(), v.end(), at)
                                  : std::lower_bound(v.begin(), v.end(), at);
            i = (it - v.begin()) - 1;
        }
    }
    sqlite3_stmt* s = stmt("SELECT recno, '', " + f.fieldList + " FROM " + ident(f.alias) +
                               ".records WHERE recno = ?1",
                           rc);
    if (!s) return sqlFail(d, rc);
    // The index is signed because a step back past the first record takes it to -1, which ends the
    // loop, as an empty list does at once.
    for (; i >= 0 && i < static_cast<std::ptrdiff_t>(v.size()); i += forward ? 1 : -1) {
        sqlite3_bind_int64(s, 1, v[i].second);
        Status r = readOne(f, s);
        if (r.code == kRecordNotFound) continue;  // deleted since
        if (!r.ok()) return r;
        if (f.keyIndex >= 0) {
            f.currentSk = v[i].first;
            f.currentSkKey = f.keyIndex;
        }
        // The cursor's point is moved here only once a record has been read, so the next step goes
        // on from that one.
        f.pastPoint(v[i].first, v[i].second);
        return setError(0);
    }
    return fail(d, kEndOfFile, "End of File");
}

Status SqliteDriver::search(const FileDecl& d, std::string_view words) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    if (!d.search) return fail(d, kBadAccess, "The file has no search");
    std::vector<std::string> w = textindex::words(words);
    // Done for an empty search too, since dropping the words also changes which records the steps
    // give.
    invalidate(*f);
    if (w.empty()) {
        f->search.reset();
        return setError(0);
    }
    // A new state replaces the old one whole, so no matches or order of the last search remain.
    // findMatches works on this state, so it must be in place before the call.
    f->search = std::make_unique<SearchState>();
    f->search->words = std::move(w);
    Status s = findMatches(*f);
    // A search that failed is dropped, and the file is then read as if none had been set.
    if (!s.ok()) f->search.reset();
    return s;
}

// The flag beside the count tells whether it is exact. Without a search it is the number of all
// records; a failed search or query gives a default count.
Driver::SearchCount SqliteDriver::searchCount(const FileDecl& d) {
    OpenFile* f;
    if (!needOpen(d, f).ok() || !f->search) return {records(d), true};
    if (searchOutdated(*f) && !findMatches(*f).ok()) return {};
    if (f->search->listed) return {static_cast<std::uint32_t>(f->search->matches.size()), true};
    // The records in their order, counted until there are enough.
    int rc;
    sqlite3_stmt* s = stmt("SELECT recno, '', " + f->fieldList + " FROM " + ident(f->alias) +
                               ".records WHERE recno > ?1 ORDER BY recno LIMIT 1024",
                           rc);
    if (!s) return (void)sqlFail(d, rc), SearchCount{};
    std::uint32_t n = 0;
    // Each batch goes on after the last record number read. With 1500 records and few matches the
    // batches hold 1024, 476 and 0 rows, and the empty one ends the loop.
    sqlite3_int64 after = 0;
    Row row;
    for (bool more = true; more;) {
        more = false;
        sqlite3_bind_int64(s, 1, after);
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            more = true;
            readRow(s, d, 2, row);
            after = row.recno;
            // One match past the limit is needed to know there are more: with a limit of 100,
            // exactly 100 matches give an exact 100, and the 101st gives 100 marked as not exact.
            if (rowMatches(*f, row) && ++n > kCountedAtMost) break;
        }
        sqlite3_reset(s);
        // SQLITE_ROW is no error here; it is left over when the count stopped in the middle of a
        // batch.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return (void)sqlFail(d, rc), SearchCount{};
        if (n > kCountedAtMost) return {kCountedAtMost, false};
    }
    (void)setError(0);
    return {n, true};
}

}  // namespace rt::sqlite
