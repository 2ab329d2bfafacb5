// The record-file driver on SQLite.
//
// Stored layout of a data file <NAME>.db (one SQLite database, readable by
// the sqlite3 tool; no custom collation or function is needed):
//
//   CREATE TABLE records(
//       recno INTEGER PRIMARY KEY,             -- the record number
//       "<FIELD>" CHAR(<length>) NOT NULL,     -- one per field, UTF-8, trailing
//       ...                                    --   blanks trimmed
//       "<MEMO>" VARCHAR(<length>) NOT NULL,   -- one per memo, UTF-8
//       "sk_<KEY>" BLOB NOT NULL,              -- one per key: the collation's
//       ...);                                  --   sort key of the key's value
//   CREATE INDEX "ix_<KEY>" ON records("sk_<KEY>", recno);    -- every key
//   CREATE UNIQUE INDEX "ux_<KEY>" ON records("sk_<KEY>");    -- unique keys
//   CREATE TABLE collation(locale TEXT NOT NULL,  -- one row: the collation the
//       version TEXT NOT NULL);                   --   sort keys were formed by
//
// A file that declares details keeps them beside the records, its lines in
// order, and a trigger removes a record's lines with the record, whoever
// deletes it:
//
//   CREATE TABLE details(recno INTEGER NOT NULL,  -- the record's number
//       line INTEGER NOT NULL,                    -- 1, 2, ... in order
//       label TEXT NOT NULL, value TEXT NOT NULL, -- UTF-8
//       PRIMARY KEY(recno, line)) WITHOUT ROWID;
//   CREATE TRIGGER details_of_record AFTER DELETE ON records
//       BEGIN DELETE FROM details WHERE recno = old.recno; END;
//
// A file made before details has no such table, which is a file without
// details: an open for writing adds it, an open for reading leaves the file
// as it is.
//
// Field and key names are the declared ones without their prefix. The field
// columns (names, order and declared lengths) are the record layout: any
// difference is "cannot be accessed as declared". The sort-key columns and
// indexes are the key file: a difference there is "key file invalid", which
// build() repairs with every record kept. A sort key joins the sort keys of
// the components of a multi-field key with a zero byte, which no sort key
// holds, so that the keys order by the first field, then the next.
//
// A file is keyed in the collation of the locale that created it, so that
// every station sorts it the same way: open() keys with the locale the file
// records. A file whose record is missing (one made before keys were
// collated) or names another version of the collator has an invalid key
// file; build() keys it again, in its recorded locale when it has one, else
// in the station's. The sort-key columns of a file first keyed as text keep
// their declared type TEXT and hold BLOBs like the others.
//
// All files a driver opens are attached to one connection whose main
// database is kem-commit.db in the same directory, which is never written:
// it only anchors the super-journal that makes a commit over several files
// atomic in rollback-journal mode.
//
// The driver's parts, one file each in this folder:
//   connection.cpp      the connection, its prepared statements, its failures
//   causes.cpp          the causes behind SQLite's result codes
//   open.cpp            opening and validating a file, creating, closing,
//                       checking its pages
//   keys.cpp            the collation record, unkeyed rows, the key rebuild
//   cursor.cpp          reading: by key or number, the cursor, its read-ahead
//   writes.cpp          add, change and delete, compared with the record as read
//   details.cpp         the details beside the records
//   transactions.cpp    begin, commit, rollback and their lock waits
//   commit_anchor.cpp   the commit anchor and its super-journals
//   other_stations.cpp  other stations' commits, the fields changed since read
//   search.cpp          the search index and the searches through it
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/files/as_read.h"
#include "runtime/files/driver.h"
#include "runtime/files/key_cursor.h"
#include "runtime/files/record_layout.h"
#include "runtime/files/record_text.h"
#include "runtime/files/share_lock.h"
#include "runtime/files/text_index.h"
#include "runtime/text/collation.h"

namespace rt::sqlite {

constexpr const char* kAnchorName = "kem-commit.db";
constexpr int kDefaultBusyMs = 2000;

// The page cache of each data file, in KiB (open()).
constexpr int kCacheKiB = 64 * 1024;
// Prepared UPDATE statements kept, one per set of changed columns.
constexpr std::size_t kPutStatements = 16;

// Where a search finds few records, it lists them; beyond this many rows of
// the search index for each word, it reads the records instead.
constexpr int kListedRows = 4096;
// A search that reads the records counts this many at most.
constexpr std::uint32_t kCountedAtMost = 500;
// Rows a batch of a reading search reads at least.
constexpr std::size_t kSearchBatch = 256;

constexpr const char* kDetailsTable = "details";
inline const char* const kDetailsColumns[] = {"recno", "line", "label", "value"};
constexpr const char* kDetailsTrigger = "details_of_record";

inline std::string ident(const std::string& id) {
    return quotedName(id);
}

// UTF-8 of a column, as SQLite hands it over, into a blank-padded field of
// `len` characters (record_text.h).
inline void decodeInto(const unsigned char* s, int n, char* out, std::size_t len) {
    std::string_view utf8;
    if (s && n > 0) utf8 = {reinterpret_cast<const char*>(s), static_cast<std::size_t>(n)};
    rt::decodeInto(utf8, out, len);
}

inline void bindKey(sqlite3_stmt* s, int p, const std::string& key) {
    sqlite3_bind_blob(s, p, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

// The statements that record the collation in a file, in place of any
// record it held (keys.cpp).
std::string collationSql(const std::string& prefix, const Collator& c);
// The details table and the trigger that removes a record's lines with it
// (details.cpp).
std::string detailsSql(const FileDecl& d, const std::string& prefix);
// The records table (when `table`) and the indexes of the declared keys
// (open.cpp).
std::string schemaSql(const FileDecl& d, const std::string& prefix, bool table);


using Row = StoredRow;

// A search that narrows a file's steps. Few matches are found through the
// search index and kept as record numbers, stepped through in the order of
// the key read by; many are found by reading the records in that order and
// keeping those whose text holds the words.
struct SearchState {
    std::vector<std::string> words;      // folded
    bool listed = false;                 // the matches are the records below
    bool stale = false;                  // the file was written since: look again
    std::int64_t dataVersion = -1;       // of the file when the matches were listed
    std::vector<sqlite3_int64> matches;  // ascending
    int orderKey = -2;                   // the key `ordered` follows (-1: none)
    std::vector<std::pair<std::string, sqlite3_int64>> ordered;  // (sort key, recno)
    // Reading the records: the last one a batch read, kept or not, where
    // the next batch goes on while the cursor stays where the batch left it.
    bool resume = false;
    bool resumeForward = true;
    std::string resumeSk;
    sqlite3_int64 resumeRecno = 0, resumeAfter = 0;
    std::vector<std::string> docs;  // a record's parts as the index holds them
};

// An open file: the record as read (as_read.h), the cursor (key_cursor.h),
// the details and the search.
struct OpenFile : RecordAsRead, KeyCursor {
    const FileDecl* decl = nullptr;
    const Collator* collator = nullptr;  // the one the sort keys are formed by
    std::string alias, path;
    ShareMode share{};
    bool repairOnly = false;  // opened exclusively with invalid keys: build() only
    ShareLock lock;
    std::string fieldList;  // "F1","F2",...,"M1"
    // The rows read ahead hold no lock on the file between calls while
    // the cursor statement stays prepared.
    bool hasDetails = false;  // the details table is there
    std::unique_ptr<SearchState> search;  // none: every record
    // The index follows what other programs wrote (catchUp()) in this
    // transaction already.
    bool staleCaughtUp = false;
    // Inside a transaction that holds this file's lock, the rows its steps
    // delivered last, by record number: none can change but by this
    // driver's writes, which forget them, so that a read by number of one
    // (a cascade's, before its change) needs no query. A ring of rows whose
    // room is kept from one to the next.
    std::vector<Row> held;
    std::vector<int> heldKey;  // the key each was read by (-1: none)
    std::unordered_map<sqlite3_int64, std::size_t> heldAt;
    std::size_t heldNext = 0;
};

class SqliteDriver final : public Driver {
  public:
    ~SqliteDriver() override {
        if (inTxn_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        for (auto& [decl, f] : files_) finalizeFile(*f);
        files_.clear();
        closeConnection();
        if (notify_ >= 0) ::close(notify_);
    }

    Status open(const FileDecl& d, int mode) override;
    Status create(const FileDecl& d) override;
    Status close(const FileDecl& d) override;
    void removeMadeFiles() override {
        if (!files_.empty() || inTxn_) return;
        closeConnection();
        removeMadeAnchor();
    }
    Status build(const FileDecl& d) override { return build(d, {}); }
    Status build(const FileDecl& d, const BuildProgress& progress) override;
    Status check(const FileDecl& d) override;
    bool isOpen(const FileDecl& d) const override { return files_.count(&d) != 0; }
    std::string name(const FileDecl& d) const override { return std::string(d.name) + ".db"; }
    std::string path(const FileDecl& d) const override {
        auto it = files_.find(&d);
        if (it != files_.end()) return it->second->path;
        std::error_code ec;
        return (std::filesystem::current_path(ec) / name(d)).string();
    }
    std::vector<std::string> dataSetPaths(std::span<const FileDecl* const> files) const override;
    std::uint32_t records(const FileDecl& d) override;
    bool hasRecords(const FileDecl& d) override;
    Status get(const FileDecl& d, const KeyDecl& key) override;
    Status getByPointer(const FileDecl& d, std::uint32_t recordNumber) override;
    std::uint32_t pointer(const FileDecl& d) const override {
        auto it = files_.find(&d);
        return it == files_.end() ? 0 : static_cast<std::uint32_t>(it->second->current);
    }
    Status set(const FileDecl& d, const KeyDecl& key) override;
    Status setAtValue(const FileDecl& d, const KeyDecl& key) override {
        return setAt(d, key, 0, false);
    }
    Status setAtValue(const FileDecl& d, const KeyDecl& key, std::uint32_t rn) override {
        return setAt(d, key, rn, true);
    }
    Status reset(const FileDecl& d, const KeyDecl& key, const std::string& position) override;
    Status next(const FileDecl& d) override { return step(d, true); }
    Status previous(const FileDecl& d) override { return step(d, false); }
    void readAhead(const FileDecl& d, std::size_t records) override {
        auto it = files_.find(&d);
        if (it == files_.end()) return;
        it->second->hint(records);
    }
    Status add(const FileDecl& d) override;
    Status put(const FileDecl& d) override;
    Status remove(const FileDecl& d) override;
    Status readDetails(const FileDecl& d) override;
    Status addRow(const FileDecl& d, OpenFile* f);
    Status putRow(const FileDecl& d, OpenFile* f);
    Status removeRow(const FileDecl& d, OpenFile* f);
    std::string position(const FileDecl& d) const override;
    std::string position(const FileDecl& d, const KeyDecl& key) const override;
    ReadMark markRead(const FileDecl& d) const override;
    void restoreRead(const FileDecl& d, const ReadMark& mark) override;
    bool duplicate(const FileDecl& d, const KeyDecl& key) override;
    std::string sortKey(const FileDecl& d, const KeyDecl& key) const override;
    void endOfRange(const FileDecl& d) override;
    std::uint64_t readWork() const override {
        std::uint64_t n = 0;
        for (const auto& [sql, s] : stmts_)
            n += static_cast<std::uint64_t>(sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 0));
        return n;
    }
    Status search(const FileDecl& d, std::string_view words) override;
    SearchCount searchCount(const FileDecl& d) override;
    Status begin(std::span<const FileDecl* const> files, int seconds) override;
    Status commit() override;
    Status rollback() override;
    bool inTransaction() const override { return inTxn_; }
    bool othersMayWrite(const FileDecl& d) const override {
        auto it = files_.find(&d);
        return it != files_.end() && !it->second->share.denyWrite;
    }
    std::uint64_t changeCount() override;
    int changeDescriptor() override;
    Status changedSinceRead(const FileDecl& d, std::vector<std::size_t>& fields) override;
    std::vector<LongText> longerThanField(const FileDecl& d) const override;

  private:
    void watchFile(OpenFile& f);
    Status fail(const FileDecl& d, int code, const std::string& text) {
        return setError(code, text, name(d));
    }
    Status sqlFail(const FileDecl& d, int rc);
    static int codeFor(int rc);
    Status needOpen(const FileDecl& d, OpenFile*& f, bool write = false);

    Status ensureConnection();
    void closeConnection();
    void finalizeFile(OpenFile& f);
    sqlite3_stmt* stmt(const std::string& sql, int& rc);
    sqlite3_stmt* putStmt(const std::string& sql, int& rc);
    void dropStatements(const std::string& alias);
    Status validate(const FileDecl& d, OpenFile& f, bool& keysInvalid);
    bool textIndexValid(const FileDecl& d, const OpenFile& f);
    bool recordsIsTable(const std::string& alias);
    Status quickCheck(const FileDecl& d, const OpenFile& f);
    bool unkeyedRows(const OpenFile& f);
    static std::string unchangedSince(const std::vector<std::pair<std::string, std::string>>& was,
                                      int first);
    static void bindTexts(sqlite3_stmt* s,
                          const std::vector<std::pair<std::string, std::string>>& texts, int first);
    Status noRowWritten(OpenFile& f);
    bool readCollation(const OpenFile& f, CollationRecord& recorded);
    void sweepSuperJournals(const std::string& dir);
    void sweepOwnSuperJournals();
    std::string openAnchor();
    void removeMadeAnchor();
    const char* lockHolder(std::span<const FileDecl* const> files) const;
    static std::vector<std::string> superJournals(const std::string& dir);
    std::string pragmaText(const std::string& sql);

    static std::string formKey(const OpenFile& f, const KeyDecl& k, const char* rec,
                               bool positioning) {
        return formSortKey(*f.collator, *f.decl, k, rec, positioning);
    }
    void bindRecord(sqlite3_stmt* s, const OpenFile& f, int first);
    void readRow(sqlite3_stmt* s, const FileDecl& d, int firstCol, Row& row);
    Status readOne(OpenFile& f, sqlite3_stmt* s);
    Status step(const FileDecl& d, bool forward);
    Status setAt(const FileDecl& d, const KeyDecl& key, std::uint32_t rn, bool withRecno);
    void pointAtCurrent(OpenFile& f);
    // The same with the sort key of the cursor's key for the current record.
    void pointAtCurrent(OpenFile& f, const std::string& sk);
    Status addRecord(const FileDecl& d);
    Status putRecord(const FileDecl& d);
    Status removeRecord(const FileDecl& d);
    // Details: the table checked (or added) at open, the lines as stored,
    // the check that they are still those read, and their writing.
    Status openDetails(const FileDecl& d, OpenFile& f);
    bool detailsTableThere(const OpenFile& f);
    int storedDetails(OpenFile& f, std::vector<DetailLine>& lines);
    Status detailsUnchanged(OpenFile& f);
    Status storeDetails(OpenFile& f);
    // Runs `body` as one write: alone, in a transaction of its own that a
    // failed step rolls back; inside a caller's transaction, as part of it.
    template <class Body>
    Status atomically(OpenFile& f, Body body);

    // The search index (text_index.h) and the searches through it.
    Status findMatches(OpenFile& f);
    bool rowMatches(OpenFile& f, const Row& row);
    Status searchStep(OpenFile& f, bool forward);
    std::int64_t dataVersion(OpenFile& f);
    bool searchOutdated(OpenFile& f);
    // Whether the file's rows read now stay as read until this driver
    // writes them: a transaction holds its lock.
    bool holdsRows(const OpenFile& f) const;
    void keepHeld(OpenFile& f, const Row& row);
    Status catchUp(OpenFile& f);
    bool staleRecords(OpenFile& f, std::vector<sqlite3_int64>& recnos);
    int reindexPart(OpenFile& f, sqlite3_int64 recno, std::size_t part, std::string_view before,
                    std::string_view after);
    int writeIndexRows(std::size_t& written);
    int storedTexts(OpenFile& f, sqlite3_int64 recno, std::vector<std::string>& texts);
    Status textsIndexed(OpenFile& f, std::vector<std::string>& texts);
    // `indexed` is told how many records are in, at least every hundred.
    // `indexed` is told the records and then the lines of details indexed so
    // far, every hundred of each.
    int fillTextIndex(OpenFile& f,
                      const std::function<void(std::uint64_t, std::uint64_t)>& indexed = {});
    int reindexDetails(OpenFile& f, sqlite3_int64 recno, const std::vector<DetailLine>& before,
                       const std::vector<DetailLine>& after);
    void invalidate(OpenFile& f) {
        if (f.search) f.search->resume = false;
        f.dropAhead();
    }

    sqlite3* db_ = nullptr;
    std::map<const FileDecl*, std::unique_ptr<OpenFile>> files_;
    std::map<std::string, sqlite3_stmt*> stmts_;
    Row scratch_;  // one record read by readOne(), kept to spare its allocations
    // The UPDATE statements of put(), most recently used first.
    std::list<std::pair<std::string, sqlite3_stmt*>> putStmts_;
    int nextAlias_ = 1;
    bool inTxn_ = false;
    std::vector<const FileDecl*> txnFiles_;
    // The commit anchor's folder, and what keeps it from anchoring a commit
    // over several files (empty: nothing).
    std::string anchorDir_;
    std::string anchorProblem_;
    bool anchorMade_ = false;  // this driver made it
    std::chrono::steady_clock::time_point txnDeadline_;  // of the transaction's lock waits
    // The super-journals there before a failed commit over several files,
    // so that the rollback can take away the one the commit left.
    bool sweepAfterRollback_ = false;
    std::set<std::string> superJournalsBefore_;
    // Wakes a station's wait when a data file is written (inotify), once asked for.
    int notify_ = -1;
    std::vector<bool> written_;  // the fields and memos the last put() wrote
    Change lastChange_;          // and what it wrote
    bool removed_ = false;       // the last remove() took a row out
    // The search index's rows a transaction changes are written just before
    // it commits: a savepoint makes the index write out what it holds in
    // memory (a new segment, many times the work of the write itself), and
    // the writes of a transaction each take one. Held here, they make one,
    // or one a stretch of kIndexWritesHeld rows in a large transaction (about
    // what the index holds in memory before it writes a segment anyway).
    struct IndexWrite {
        OpenFile* file;
        sqlite3_int64 rowid;
        bool remove;
        std::string doc;
    };
    std::vector<IndexWrite> indexWrites_;
    static constexpr std::size_t kIndexWritesHeld = 1 << 14;
};

template <class Body>
Status SqliteDriver::atomically(OpenFile& f, Body body) {
    const FileDecl& d = *f.decl;
    const bool outermost = sqlite3_get_autocommit(db_) != 0;
    auto run = [&](const char* sql) {
        int rc;
        sqlite3_stmt* s = stmt(sql, rc);
        if (!s) return rc;
        rc = sqlite3_step(s);
        sqlite3_reset(s);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    };
    // Inside a transaction the transaction is the one write: its caller
    // rolls it back when a step fails, and each step refuses before it
    // writes. A savepoint per record would also make the search index write
    // out what it holds as a segment of its own for every record.
    // The write takes this file's lock before it reads anything, as a
    // single statement would, so that it waits for another station's write
    // instead of failing at once; with the lock, the search index follows
    // what other programs wrote, once in a transaction.
    const std::string lock = "DELETE FROM " + ident(f.alias) + ".records WHERE 0";
    if (!outermost) {
        if (d.search && !f.staleCaughtUp) {
            if (int rc = sqlite3_exec(db_, lock.c_str(), nullptr, nullptr, nullptr);
                rc != SQLITE_OK)
                return sqlFail(d, rc);
            if (Status c = catchUp(f); !c.ok()) return c;
        }
        return body();
    }
    const std::size_t queued = indexWrites_.size();
    int rc = run("SAVEPOINT kem_write");
    if (rc != SQLITE_OK) return sqlFail(d, rc);
    rc = sqlite3_exec(db_, lock.c_str(), nullptr, nullptr, nullptr);
    f.staleCaughtUp = false;
    Status s = rc == SQLITE_OK ? catchUp(f) : sqlFail(d, rc);
    if (s.ok()) s = body();
    if (s.ok()) {
        rc = run("RELEASE kem_write");
        if (rc == SQLITE_OK) return setError(0);
        s = sqlFail(d, rc);
    }
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // After a timed-out lock the connection needs its busy handler again.
    sqlite3_busy_timeout(db_, kDefaultBusyMs);
    if (indexWrites_.size() > queued) indexWrites_.resize(queued);
    invalidate(f);
    // What a rolled-back write made or took is back as it was.
    f.hasDetails = detailsTableThere(f);
    return setError(s.code, s.text, s.file);
}

}  // namespace rt::sqlite
