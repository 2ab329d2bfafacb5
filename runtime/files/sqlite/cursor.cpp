// Reading: a record by key or number, and the cursor that steps in the
// order of a key, reading ahead in batches.
#include "runtime/files/sqlite/sqlite_driver_impl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace rt::sqlite {

// Column 0 recno, 1 the sort key, then fields and memos.
void SqliteDriver::readRow(sqlite3_stmt* s, const FileDecl& d, int firstCol, Row& row) {
    // Callers select recno, the sort key and then the field list, so they pass 2 as firstCol. The
    // order here must stay that of the SELECT, since nothing is looked up by name.
    row.recno = sqlite3_column_int64(s, 0);
    const void* sk = sqlite3_column_blob(s, 1);
    row.sk.assign(sk ? static_cast<const char*>(sk) : "",
                  static_cast<std::size_t>(sqlite3_column_bytes(s, 1)));
    // Clearing the whole record first leaves zero bytes wherever no field is decoded, so nothing
    // of the row read before shows through when the Row is used again.
    row.record.assign(d.recordLength, '\0');
    // The row's strings keep their room from one read to the next, so a
    // read allocates nothing once the texts have been as long before.
    row.stored.resize(d.fields.size() + d.memos.size());
    int c = firstCol;
    std::size_t k = 0;
    for (const auto& fd : d.fields) {
        // The text is asked for before its length: sqlite3_column_text may convert the value, and
        // sqlite3_column_bytes then counts the converted UTF-8 bytes.
        const unsigned char* t = sqlite3_column_text(s, c);
        const int n = sqlite3_column_bytes(s, c);
        // The text as stored is kept beside the decoded form. k runs on into the memos, so with 5
        // fields the first memo is stored[5].
        row.stored[k++].assign(t ? reinterpret_cast<const char*>(t) : "",
                               static_cast<std::size_t>(n));
        decodeInto(t, n, row.record.data() + fd.offset, fd.length);
        ++c;
    }
    row.memos.resize(d.memos.size());
    for (std::size_t i = 0; i < d.memos.size(); ++i, ++c) {
        // Memo lengths are in characters: the room is length * kCharBytes bytes, while decodeInto
        // is given the character count, as it is for the fields.
        row.memos[i].resize(d.memos[i].length * kCharBytes);
        const unsigned char* t = sqlite3_column_text(s, c);
        const int n = sqlite3_column_bytes(s, c);
        row.stored[k++].assign(t ? reinterpret_cast<const char*>(t) : "",
                               static_cast<std::size_t>(n));
        decodeInto(t, n, row.memos[i].data(), d.memos[i].length);
    }
}

// The cursor steps on from the current record in the order of its key.
void SqliteDriver::pointAtCurrent(OpenFile& f) {
    // The key is formed from lastRecord and not from the program's buffer, so changes the program
    // has made there since the read do not move the cursor. Without a key, or with no current
    // record, it is empty.
    pointAtCurrent(f, f.keyIndex >= 0 && f.current != 0
                          ? formKey(f, f.decl->keys[f.keyIndex], f.lastRecord.data(), false)
                          : std::string());
}

// For callers that already hold the current record's sort key. It must be the key for f.keyIndex,
// because step() compares it with that key's column. With no current record only the invalidation
// happens and the point stays as it was.
void SqliteDriver::pointAtCurrent(OpenFile& f, const std::string& sk) {
    invalidate(f);
    if (f.current == 0) return;
    f.pastPoint(sk, f.current);
}

// A failure returns 0 just as an empty file does; only the error status tells them apart, which is
// why success sets it to 0 explicitly.
std::uint32_t SqliteDriver::records(const FileDecl& d) {
    OpenFile* f;
    if (!needOpen(d, f).ok()) return 0;
    int rc;
    sqlite3_stmt* s = stmt("SELECT count(*) FROM " + ident(f->alias) + ".records", rc);
    if (!s) return (void)sqlFail(d, rc), 0;
    rc = sqlite3_step(s);
    std::uint32_t n = rc == SQLITE_ROW ? static_cast<std::uint32_t>(sqlite3_column_int64(s, 0)) : 0;
    sqlite3_reset(s);
    if (rc != SQLITE_ROW)
        (void)sqlFail(d, rc);
    else
        (void)setError(0);
    return n;
}

// The first row of the table, not a count: one descent of its b-tree.
bool SqliteDriver::hasRecords(const FileDecl& d) {
    OpenFile* f;
    if (!needOpen(d, f).ok()) return false;
    int rc;
    sqlite3_stmt* s = stmt("SELECT 1 FROM " + ident(f->alias) + ".records LIMIT 1", rc);
    if (!s) return (void)sqlFail(d, rc), false;
    rc = sqlite3_step(s);
    // The reset comes before the result is judged, so no path leaves the cached statement open in
    // the middle of a read.
    sqlite3_reset(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return (void)sqlFail(d, rc), false;
    (void)setError(0);
    return rc == SQLITE_ROW;
}

// Runs a prepared single-row read and resets it on every path. The row is copied into scratch_
// before the reset, which ends the life of SQLite's column pointers, and getByPointer() takes the
// sort key from scratch_ afterwards.
Status SqliteDriver::readOne(OpenFile& f, sqlite3_stmt* s) {
    const FileDecl& d = *f.decl;
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        readRow(s, d, 2, scratch_);
        sqlite3_reset(s);
        deliver(f, d, scratch_);
        return setError(0);
    }
    sqlite3_reset(s);
    if (rc == SQLITE_DONE) return fail(d, kRecordNotFound, "Record Not Found");
    return sqlFail(d, rc);
}

// An exact match on the key values in the program's buffer. Among records with the same key, ORDER
// BY with LIMIT 1 gives the lowest record number. The cursor changes to this key only when a
// record was found.
Status SqliteDriver::get(const FileDecl& d, const KeyDecl& key) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    int k = keyIndexOf(d, key);
    if (k < 0) return fail(d, kBadAccess, std::string("No such key: ") + key.name);
    const std::string sk = ident(sortKeyColumn(key));
    int rc;
    sqlite3_stmt* s =
        stmt("SELECT recno, " + sk + ", " + f->fieldList + " FROM " + ident(f->alias) +
                 ".records WHERE " + sk + " = ?1 ORDER BY " + sk + ", recno LIMIT 1",
             rc);
    if (!s) return sqlFail(d, rc);
    bindKey(s, 1, formKey(*f, key, d.buffer, false));
    Status r = readOne(*f, s);
    if (r.ok()) {
        // The key index is set first because pointAtCurrent() forms the point's key for whatever
        // f->keyIndex says.
        f->keyIndex = k;
        f->keySet = true;
        pointAtCurrent(*f);
    }
    return r;
}

Status SqliteDriver::getByPointer(const FileDecl& d, std::uint32_t recordNumber) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    // Record number 0 stands for no record throughout, so asking for it also drops the current
    // one, and position() then answers empty.
    if (recordNumber == 0) {
        f->current = 0;
        return fail(d, kRecordNotFound, "Record Not Found: record number 0");
    }
    // The cursor's sort key comes with the record, so that its position
    // needs none formed.
    const int k = f->keyIndex;
    // Inside a transaction over this file, a row that step() has already handed out is served from
    // memory without running a statement.
    if (holdsRows(*f)) {
        auto it = f->heldAt.find(recordNumber);
        if (it != f->heldAt.end()) {
            scratch_ = f->held[it->second];
            // A held row carries the sort key of the key it was stepped by. If it was kept while
            // stepping by key 2 and the cursor is now on key 0, that value is of no use and the
            // key is formed from the record. The test for k >= 0 matters because rows kept in
            // record order are marked -1 too.
            const bool byKey = k >= 0 && f->heldKey[it->second] == k;
            deliver(*f, d, scratch_);
            if (byKey) {
                f->currentSk = scratch_.sk;
                f->currentSkKey = k;
                pointAtCurrent(*f, f->currentSk);
            } else {
                pointAtCurrent(*f);
            }
            return setError(0);
        }
    }
    // Without a key a constant fills column 1, so readRow() finds the fields from column 2 on in
    // either case.
    const std::string sk = k >= 0 ? ident(sortKeyColumn(d.keys[k])) : std::string("''");
    int rc;
    sqlite3_stmt* s = stmt("SELECT recno, " + sk + ", " + f->fieldList + " FROM " +
                               ident(f->alias) + ".records WHERE recno = ?1",
                           rc);
    if (!s) return sqlFail(d, rc);
    sqlite3_bind_int64(s, 1, recordNumber);
    Status r = readOne(*f, s);
    if (!r.ok()) return r;
    if (k < 0) {
        pointAtCurrent(*f);
    } else {
        // The sort key is remembered with the key it belongs to, so that sortKey() can answer
        // without forming it again.
        f->currentSk = scratch_.sk;
        f->currentSkKey = k;
        pointAtCurrent(*f, f->currentSk);
    }
    return r;
}

// Only places the cursor at the start of the key's order; no record is read until step() is
// called.
Status SqliteDriver::set(const FileDecl& d, const KeyDecl& key) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    int k = keyIndexOf(d, key);
    if (k < 0) return fail(d, kBadAccess, std::string("No such key: ") + key.name);
    f->toStart(k);
    invalidate(*f);
    return setError(0);
}

Status SqliteDriver::setAt(const FileDecl& d, const KeyDecl& key, std::uint32_t rn,
                           bool withRecno) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    int k = keyIndexOf(d, key);
    if (k < 0) return fail(d, kBadAccess, std::string("No such key: ") + key.name);
    // The point comes from the key values in the buffer. Record number 0 stands in when the caller
    // wants the key alone and not one record within it.
    f->toPoint(k, formKey(*f, key, d.buffer, true), withRecno ? static_cast<sqlite3_int64>(rn) : 0);
    invalidate(*f);
    return setError(0);
}

Status SqliteDriver::reset(const FileDecl& d, const KeyDecl& key, const std::string& position) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    int k = keyIndexOf(d, key);
    if (k < 0) return fail(d, kBadAccess, std::string("No such key: ") + key.name);
    // A position is ten decimal digits of record number followed by the sort key: "0000000042ABC"
    // is record 42 with key "ABC". When all characters are digits, find_first_not_of gives npos,
    // which is above 10 and passes. Ten digits also fit a 64-bit integer, so stoll below cannot
    // throw.
    if (position.size() < 10 || position.find_first_not_of("0123456789") < 10)
        return fail(d, kRecordNotFound, "Record Not Found: not a position");
    sqlite3_int64 rn = std::stoll(position.substr(0, 10));
    std::string sk;
    if (position.size() > 10) {
        sk = position.substr(10);
    } else {
        // A record position alone: the record gives its key value.
        std::string save(d.buffer, d.recordLength);
        std::vector<std::string> memos;
        for (const auto& m : d.memos)
            memos.emplace_back(reinterpret_cast<const char*>(m.buffer), m.length * kCharBytes);
        sqlite3_int64 cur = f->current;
        std::string last = f->lastRecord;
        std::vector<std::string> lastMemos = f->lastMemos;
        std::vector<std::string> lastStored = f->lastStored;
        Status s = getByPointer(d, static_cast<std::uint32_t>(rn));
        // The key must be formed here, while the buffer still holds the record getByPointer()
        // read. The copies back follow whether or not that read succeeded, so the caller's fields
        // and memos survive a failed reset as well.
        if (s.ok()) sk = formKey(*f, key, d.buffer, false);
        std::memcpy(d.buffer, save.data(), d.recordLength);
        for (std::size_t i = 0; i < d.memos.size(); ++i)
            std::memcpy(d.memos[i].buffer, memos[i].data(), d.memos[i].length * kCharBytes);
        f->current = cur;
        f->lastRecord = last;
        f->lastMemos = std::move(lastMemos);
        f->lastStored = std::move(lastStored);
        if (!s.ok()) return s;
    }
    f->toPoint(k, sk, rn);
    invalidate(*f);
    return setError(0);
}

// Files are told apart by the address of their declaration. Outside a transaction no row counts as
// held, even if f.held still has some.
bool SqliteDriver::holdsRows(const OpenFile& f) const {
    if (!inTxn_) return false;
    for (const FileDecl* t : txnFiles_)
        if (t == f.decl) return true;
    return false;
}

void SqliteDriver::keepHeld(OpenFile& f, const Row& row) {
    constexpr std::size_t kHeldRows = 4096;
    // The held rows form a ring of 4096 slots: with heldNext at 4096 the slot is 0 again and the
    // oldest row is replaced.
    const std::size_t slot = f.heldNext++ % kHeldRows;
    if (slot >= f.held.size()) {
        f.held.emplace_back();
        // A slot about to be reused gives up its index entry only if that entry still points to
        // it. Say record 7 was kept in slot 3 and later in slot 50: heldAt[7] is 50, so reusing
        // slot 3 must leave it alone.
        f.heldKey.push_back(-1);
    } else if (auto it = f.heldAt.find(f.held[slot].recno);
               it != f.heldAt.end() && it->second == slot) {
        f.heldAt.erase(it);
    }
    f.held[slot] = row;
    f.heldKey[slot] = f.keyIndex;
    f.heldAt[row.recno] = slot;
}

// Hands out the next row of the batch read ahead, or reads a new batch from the cursor on and
// calls itself to hand out the first row of that. Positioning is left to set(), setAt(), reset()
// and the reads; this only moves on from there.
Status SqliteDriver::step(const FileDecl& d, bool forward) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    // An ended cursor refuses both directions until something positions it anew.
    if (f->kind == CursorKind::Ended) return fail(d, kEndOfFile, "End of File");
    if (f->kind == CursorKind::None) {
        if (f->current == 0) {
            f->kind = CursorKind::Start;  // record order from the start
        } else {
            pointAtCurrent(*f);
        }
    }
    // A search has two forms: a listed one steps through matches found beforehand, and any other
    // reads on in key order below and tests each row with rowMatches(). An outdated search is run
    // again before either.
    if (f->search && searchOutdated(*f))
        if (Status s = findMatches(*f); !s.ok()) return s;
    if (f->search && f->search->listed) return searchStep(*f, forward);
    // The row about to be handed out is copied for getByPointer() first. With the direction
    // turned, the rest of the batch does not apply, so nothing is kept.
    if (holdsRows(*f) && f->aheadPos < f->aheadCount && f->aheadForward == forward)
        keepHeld(*f, f->ahead[f->aheadPos]);
    if (stepAhead(*f, *f, d, forward)) return setError(0);
    std::size_t want = f->newBatch(forward);

    // One prepared statement per key, direction and bound: re-run from the
    // cursor for each batch.
    const bool byKey = f->keyIndex >= 0;
    const std::string sk = byKey ? ident(sortKeyColumn(d.keys[f->keyIndex])) : "''";
    SearchState* search = f->search.get();
    CursorBound from;
    // Suppose a batch read records 1 to 500 and kept 10 and 40. The cursor stands at 40 when the
    // next batch is due, but 41 to 500 are known not to match, so reading goes on after 500. This
    // holds only in the same direction and while the cursor is still at the last record kept.
    if (search && search->resume && search->resumeForward == forward &&
        f->kind == CursorKind::Point && f->recno == search->resumeAfter) {
        // The last batch of a reading search read on past what it kept.
        from = {search->resumeSk, search->resumeRecno, false};
    } else {
        from = f->bound(forward);
    }
    const std::string& bindSk = from.sk;
    const sqlite3_int64 bindRn = from.recno;
    const bool incl = from.inclusive;
    const char* op = forward ? (incl ? ">=" : ">") : (incl ? "<=" : "<");
    const char* dir = forward ? "" : " DESC";
    if (search) want = std::max(want, kSearchBatch);
    // The vector grows but never shrinks here, so its rows keep their string room between batches.
    if (f->ahead.size() < want) f->ahead.resize(want);
    std::size_t n = 0, scanned = 0;
    bool full = false;  // the last read gave as many rows as it asked for
    // Runs one bounded read into the batch; false when it failed.
    auto readInto = [&](const std::string& where, const std::string& order, bool bindsRecno,
                        int& rc) {
        sqlite3_stmt* s =
            stmt("SELECT recno, " + sk + ", " + f->fieldList + " FROM " + ident(f->alias) +
                     ".records WHERE " + where + " ORDER BY " + order + " LIMIT ?3",
                 rc);
        if (!s) return false;
        bindKey(s, 1, bindSk);
        if (bindsRecno) sqlite3_bind_int64(s, 2, bindRn);
        // The second read of a batch asks only for what the first left unfilled.
        const std::size_t limit = want - n;
        sqlite3_bind_int64(s, 3, static_cast<sqlite3_int64>(limit));
        std::size_t got = 0;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            readRow(s, d, 2, f->ahead[n]);
            ++scanned;
            // True only when the last row read reached the limit, counting rows the search
            // rejected. Then more rows of the same key may remain.
            full = ++got == limit;
            if (search) {
                // Where the next batch goes on, whether this row is kept or not.
                search->resumeSk = f->ahead[n].sk;
                search->resumeRecno = f->ahead[n].recno;
                // A rejected row does not advance n, so the next row read overwrites its slot.
                if (!rowMatches(*f, f->ahead[n])) continue;
            }
            ++n;
        }
        sqlite3_reset(s);
        return rc == SQLITE_DONE;
    };
    int rc = SQLITE_OK;
    bool read;
    if (byKey) {
        // The rest of the point's own key by record number, then the keys
        // beyond it. A bound on (key, record number) as one row value lets
        // SQLite seek by the key alone and walk every record of that key to
        // reach the record number, which in a long run of one key (a
        // category of many companies) is the whole run for every batch.
        read =
            readInto(sk + " = ?1 AND recno " + op + " ?2", std::string("recno") + dir, true, rc) &&
            (n == want || full ||
             readInto(sk + (forward ? " > ?1" : " < ?1"), sk + dir + ", recno" + dir, false, rc));
    } else {
        // Record order has no key to compare, yet readInto() binds ?1 for every read; this term
        // uses the parameter and is true for any value but NULL.
        read = readInto("?1 IS NOT NULL AND recno " + std::string(op) + " ?2",
                        std::string("recno") + dir, true, rc);
    }
    if (!read) return sqlFail(d, rc);
    f->batchRead();
    if (search && scanned > 0) {
        search->resume = true;
        search->resumeForward = forward;
        // A batch in which nothing matched moves the cursor itself to the last record read, so no
        // separate resume place is needed, and the next try uses the largest batch. The repetition
        // ends with a match or with a batch that reads no rows at all, which falls through to End
        // of File.
        if (n == 0) {
            // Nothing kept: on from the last record read.
            f->pastPoint(search->resumeSk, search->resumeRecno);
            search->resume = false;
            f->batch = kMaxBatch;
            return step(d, forward);
        }
        // Ties the resume place to the last record kept: once the cursor stands elsewhere, the
        // check above ignores it.
        search->resumeAfter = f->ahead[n - 1].recno;
    }
    if (n == 0) return fail(d, kEndOfFile, "End of File");
    f->aheadCount = n;
    return step(d, forward);
}

// Empty when the file is not open or has no current record; reset() refuses such a position
// because it is shorter than ten digits.
std::string SqliteDriver::position(const FileDecl& d) const {
    auto it = files_.find(&d);
    if (it == files_.end() || it->second->current == 0) return {};
    return recordPosition(it->second->current);
}

std::string SqliteDriver::position(const FileDecl& d, const KeyDecl& key) const {
    auto it = files_.find(&d);
    if (it == files_.end() || it->second->current == 0) return {};
    int k = keyIndexOf(d, key);
    if (k < 0) return {};
    return keyPosition(*it->second, d, k, *it->second->collator);
}

std::string SqliteDriver::sortKey(const FileDecl& d, const KeyDecl& key) const {
    auto it = files_.find(&d);
    int k = keyIndexOf(d, key);
    if (it == files_.end() || !it->second->collator || k < 0) return {};
    const OpenFile& f = *it->second;
    // A record a step just read by this key, its fields unchanged in the
    // buffer: the key it was read with, without forming it again.
    bool asRead = f.currentSkKey == k && f.lastRecord.size() == d.recordLength;
    for (int c : key.components) {
        // Components number the fields from 1, so component 3 is d.fields[2]; numbers outside the
        // fields are not compared.
        if (!asRead || c < 1 || static_cast<std::size_t>(c) > d.fields.size()) continue;
        const FieldDecl& fd = d.fields[c - 1];
        asRead = std::memcmp(d.buffer + fd.offset, f.lastRecord.data() + fd.offset,
                             fd.length * kCharBytes) == 0;
    }
    if (asRead) return f.currentSk;
    return formKey(f, d.keys[k], d.buffer, false);
}

Driver::ReadMark SqliteDriver::markRead(const FileDecl& d) const {
    auto it = files_.find(&d);
    if (it == files_.end()) return {};
    return markOf(*it->second, d);
}

// When the mark cannot be restored directly, the base class does it its own way. Otherwise the
// cursor is pointed again at the restored record, so that the next step goes on from there.
void SqliteDriver::restoreRead(const FileDecl& d, const ReadMark& mark) {
    auto it = files_.find(&d);
    if (it == files_.end() || !restoreFrom(*it->second, d, mark))
        return Driver::restoreRead(d, mark);
    pointAtCurrent(*it->second);
}

// Asks whether another record already has the buffer's value of a unique key. The current record
// is left out, so an unchanged key does not clash with itself; with no current record the number
// is 0 and the whole file counts. False is also the answer when the check could not be made.
bool SqliteDriver::duplicate(const FileDecl& d, const KeyDecl& key) {
    OpenFile* f;
    if (!needOpen(d, f).ok()) return false;
    if (!key.unique() || keyIndexOf(d, key) < 0) return false;
    const std::string sk = ident(sortKeyColumn(key));
    int rc;
    sqlite3_stmt* s = stmt("SELECT 1 FROM " + ident(f->alias) + ".records WHERE " + sk +
                               " = ?1 AND recno <> ?2 LIMIT 1",
                           rc);
    if (!s) return false;
    bindKey(s, 1, formKey(*f, key, d.buffer, false));
    sqlite3_bind_int64(s, 2, f->current);
    bool dup = sqlite3_step(s) == SQLITE_ROW;
    sqlite3_reset(s);
    return dup;
}

// Makes the next step() report End of File without reading. The current record stays, so
// position() still answers for it.
void SqliteDriver::endOfRange(const FileDecl& d) {
    auto it = files_.find(&d);
    if (it == files_.end()) return;
    it->second->kind = CursorKind::Ended;
    invalidate(*it->second);
}

}  // namespace rt::sqlite
