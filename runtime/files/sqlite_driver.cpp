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
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <list>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "runtime/files/driver.h"
#include "runtime/files/share_lock.h"
#include "runtime/files/text_index.h"
#include "runtime/text/collation.h"
#include "runtime/text/fixed.h"
#include "runtime/text/strings.h"
#include "runtime/text/unicode.h"

namespace rt {
namespace {

constexpr const char* kAnchorName = "kem-commit.db";
constexpr int kDefaultBusyMs = 2000;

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
constexpr std::size_t kFirstBatch = 32;
constexpr std::size_t kMaxBatch = 1024;
// The largest batch a caller's hint asks for; a longer hint is read in
// batches of this size.
constexpr std::size_t kMaxHintBatch = 4096;
// The page cache of each data file, in KiB (open()).
constexpr int kCacheKiB = 64 * 1024;
// Prepared UPDATE statements kept, one per set of changed columns.
constexpr std::size_t kPutStatements = 16;
// Binds above every stored sort key: only the noncharacter U+FFFF has a
// weight of 0xFF bytes, and no key field holds 128 of them.
const std::string kAboveAll(256, '\xFF');
constexpr const char* kCollationTable = "collation";
// Where a search finds few records, it lists them; beyond this many rows of
// the search index for each word, it reads the records instead.
constexpr int kListedRows = 4096;
// A search that reads the records counts this many at most.
constexpr std::uint32_t kCountedAtMost = 500;
// Rows a batch of a reading search reads at least.
constexpr std::size_t kSearchBatch = 256;

std::string unprefixed(const char* name) {
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}
std::string ident(const std::string& id) {
    return "\"" + id + "\"";
}

// A record buffer holds each field as its characters, one char32_t each; the
// driver copies and compares records as bytes.
constexpr std::size_t kCharBytes = sizeof(char32_t);

// The `len` characters at `p` in a record or memo buffer.
std::u32string charsAt(const char* p, std::size_t len) {
    std::u32string out(len, U' ');
    std::memcpy(out.data(), p, len * kCharBytes);
    return out;
}

// A field's text as stored: UTF-8 without the trailing blanks.
std::string storedText(const char* p, std::size_t len) {
    return toUtf8(trimRight(charsAt(p, len)));
}

// UTF-8 from the database into a blank-padded field of `len` characters, in
// NFC. Every character another tool wrote is kept (cut to the field's
// length); a byte that is not UTF-8 shows as U+FFFD.
void decodeInto(const unsigned char* s, int n, char* out, std::size_t len) {
    // Straight into the record when its field lies on a character's
    // boundary, as the record layout places every field.
    std::string_view utf8;
    if (s && n > 0) utf8 = {reinterpret_cast<const char*>(s), static_cast<std::size_t>(n)};
    if (reinterpret_cast<std::uintptr_t>(out) % alignof(char32_t) == 0) {
        assignUtf8(reinterpret_cast<char32_t*>(out), len, utf8);
        return;
    }
    std::u32string chars(len, U' ');
    assignUtf8(chars.data(), len, utf8);
    std::memcpy(out, chars.data(), len * kCharBytes);
}

// The URI of the file at an absolute path: every byte but letters, digits,
// "/" and "-._~" percent-encoded, so that a folder named "C#cards", "a?b"
// or "100%" is that folder and not a fragment, a query or an escape. The
// empty authority lets a path that begins with "//" stay a path.
std::string fileUri(const std::string& path, const char* mode) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || (c != '\0' && std::strchr("/-._~", c));
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    return uri + "?mode=" + mode;
}

bool allChars(std::u32string_view v, char32_t c) {
    for (char32_t x : v)
        if (x != c) return false;
    return !v.empty();
}

struct Row {
    sqlite3_int64 recno = 0;
    std::string sk;
    std::string record;
    std::vector<std::string> memos;
    // Each field's and then each memo's text as the database holds it, which
    // another tool may have written in another normal form, longer than the
    // field or with bytes that are not UTF-8.
    std::vector<std::string> stored;
};

enum class CursorKind { None, Start, Point, Ended };

// A search that narrows a file's steps. Few matches are found through the
// search index and kept as record numbers, stepped through in the order of
// the key read by; many are found by reading the records in that order and
// keeping those whose text holds the words.
struct SearchState {
    std::vector<std::string> words;      // folded
    bool listed = false;                 // the matches are the records below
    bool stale = false;                  // the file was written since: look again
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

struct OpenFile {
    const FileDecl* decl = nullptr;
    const Collator* collator = nullptr;  // the one the sort keys are formed by
    std::string alias, path;
    ShareMode share{};
    bool repairOnly = false;  // opened exclusively with invalid keys: build() only
    ShareLock lock;
    std::string fieldList;  // "F1","F2",...,"M1"
    // The current record: its number and its contents as read (or as last
    // written), which put() compares with the buffer to write only changes.
    sqlite3_int64 current = 0;
    std::string lastRecord;
    std::vector<std::string> lastMemos;
    std::vector<std::string> lastStored;  // as Row::stored
    // The stored sort key of the current record when a step read it, and
    // the key it belongs to (-1: none), so that its position needs no new
    // sort key.
    std::string currentSk;
    int currentSkKey = -1;
    // The cursor: a key (-1: record order), a point and whether it is in.
    int keyIndex = -1;
    bool keySet = false;
    CursorKind kind = CursorKind::None;
    std::string sk;
    sqlite3_int64 recno = 0;
    bool inclusive = true;
    // Records read ahead in one direction, so that no lock is held between
    // calls while the cursor statement stays prepared.
    std::vector<Row> ahead;
    std::size_t aheadPos = 0, aheadCount = 0;
    bool aheadForward = true;
    std::size_t batch = kFirstBatch;
    // The caller's hint (readAhead): the reads it still expects since it was
    // given; the next batch fetches only those.
    bool hinted = false;
    std::size_t hintLeft = 0;
    // The details table is there; the current record's lines as read, when
    // readDetails() read them since the record was read.
    bool hasDetails = false;
    bool detailsRead = false;
    std::vector<DetailLine> detailsAsRead;
    std::unique_ptr<SearchState> search;  // none: every record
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
        it->second->hinted = records > 0;
        it->second->hintLeft = records;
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
    int keyIndexOf(const FileDecl& d, const KeyDecl& key) const;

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
    bool readCollation(const OpenFile& f, std::string& locale, std::string& version);
    void sweepSuperJournals(const std::string& dir);
    void sweepOwnSuperJournals();
    std::string openAnchor();
    void removeMadeAnchor();
    const char* lockHolder(std::span<const FileDecl* const> files) const;
    static std::vector<std::string> superJournals(const std::string& dir);
    std::string pragmaText(const std::string& sql);

    static std::string formKey(const OpenFile& f, const KeyDecl& k, const char* rec,
                               bool positioning);
    void bindRecord(sqlite3_stmt* s, const OpenFile& f, int first);
    void readRow(sqlite3_stmt* s, const FileDecl& d, int firstCol, Row& row);
    void deliver(OpenFile& f, Row& row);
    Status readOne(OpenFile& f, sqlite3_stmt* s);
    Status step(const FileDecl& d, bool forward);
    Status setAt(const FileDecl& d, const KeyDecl& key, std::uint32_t rn, bool withRecno);
    void pointAtCurrent(OpenFile& f);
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
    int reindexPart(OpenFile& f, sqlite3_int64 recno, std::size_t part, std::string_view before,
                    std::string_view after);
    int writeIndexRows();
    int storedTexts(OpenFile& f, sqlite3_int64 recno, std::vector<std::string>& texts);
    Status textsIndexed(OpenFile& f, std::vector<std::string>& texts);
    // `indexed` is told how many records are in, at least every hundred.
    int fillTextIndex(OpenFile& f, const std::function<void(std::uint64_t)>& indexed = {});
    int reindexDetails(OpenFile& f, sqlite3_int64 recno, const std::vector<DetailLine>& before,
                       const std::vector<DetailLine>& after);
    // The buffer and memos as just written become the record as read.
    static void keepAsWritten(OpenFile& f) {
        const FileDecl& d = *f.decl;
        f.lastRecord.assign(d.buffer, d.recordLength);
        f.lastMemos.resize(d.memos.size());
        for (std::size_t i = 0; i < d.memos.size(); ++i)
            f.lastMemos[i].assign(reinterpret_cast<const char*>(d.memos[i].buffer),
                                  d.memos[i].length * kCharBytes);
        f.lastStored.clear();
        for (const auto& fd : d.fields)
            f.lastStored.push_back(storedText(d.buffer + fd.offset, fd.length));
        for (const auto& m : d.memos)
            f.lastStored.push_back(storedText(reinterpret_cast<const char*>(m.buffer), m.length));
        f.currentSkKey = -1;
    }
    // Field or memo `i` (memos after the fields) as the database held it
    // when read, else `asDecoded`.
    static std::string storedAsRead(const OpenFile& f, std::size_t i, std::string asDecoded) {
        const FileDecl& d = *f.decl;
        if (f.lastStored.size() != d.fields.size() + d.memos.size()) return asDecoded;
        return f.lastStored[i];
    }
    // Whether the record as read is known field by field and memo by memo.
    static bool asReadKnown(const OpenFile& f) {
        const FileDecl& d = *f.decl;
        if (f.lastRecord.size() != d.recordLength || f.lastMemos.size() != d.memos.size())
            return false;
        for (std::size_t i = 0; i < d.memos.size(); ++i)
            if (f.lastMemos[i].size() != d.memos[i].length * kCharBytes) return false;
        return true;
    }
    // The stored texts of the record as read, fields then memos.
    static std::vector<std::string> asReadTexts(const OpenFile& f) {
        const FileDecl& d = *f.decl;
        std::vector<std::string> out;
        for (std::size_t i = 0; i < d.fields.size(); ++i)
            out.push_back(storedAsRead(
                f, i, storedText(f.lastRecord.data() + d.fields[i].offset, d.fields[i].length)));
        for (std::size_t i = 0; i < d.memos.size(); ++i)
            out.push_back(storedAsRead(f, d.fields.size() + i,
                                       storedText(f.lastMemos[i].data(), d.memos[i].length)));
        return out;
    }
    // The texts the buffer and memos store, fields then memos.
    static std::vector<std::string> bufferTexts(const FileDecl& d) {
        std::vector<std::string> out;
        for (const auto& fd : d.fields) out.push_back(storedText(d.buffer + fd.offset, fd.length));
        for (const auto& m : d.memos)
            out.push_back(storedText(reinterpret_cast<const char*>(m.buffer), m.length));
        return out;
    }
    void invalidate(OpenFile& f) {
        if (f.search) f.search->resume = false;
        f.aheadPos = f.aheadCount = 0;
        f.batch = kFirstBatch;
        f.hinted = false;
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
    bool removed_ = false;       // the last remove() took a row out
    // The search index's rows a transaction changes are written just before
    // it commits: a savepoint makes the index write out what it holds in
    // memory (a new segment, many times the work of the write itself), and
    // the writes of a transaction each take one. Held here, they make one.
    struct IndexWrite {
        OpenFile* file;
        sqlite3_int64 rowid;
        bool remove;
        std::string doc;
    };
    std::vector<IndexWrite> indexWrites_;
};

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

int SqliteDriver::keyIndexOf(const FileDecl& d, const KeyDecl& key) const {
    for (std::size_t i = 0; i < d.keys.size(); ++i)
        if (&d.keys[i] == &key) return static_cast<int>(i);
    for (std::size_t i = 0; i < d.keys.size(); ++i)
        if (std::strcmp(d.keys[i].name, key.name) == 0) return static_cast<int>(i);
    return -1;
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
    sqlite3_busy_timeout(db_, kDefaultBusyMs);
    return setError(0);
}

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

std::string SqliteDriver::formKey(const OpenFile& f, const KeyDecl& k, const char* rec,
                                  bool positioning) {
    const FileDecl& d = *f.decl;
    std::string out;
    bool first = true;
    for (int c : k.components) {
        if (!first) out += '\0';
        first = false;
        if (c < 1 || static_cast<std::size_t>(c) > d.fields.size()) continue;
        const FieldDecl& fd = d.fields[c - 1];
        std::u32string v = charsAt(rec + fd.offset, fd.length);
        if (positioning && allChars(v, kHighestChar)) {
            out += kAboveAll;  // highest values: after every stored value
            continue;
        }
        if (positioning && allChars(v, kLowestChar)) continue;  // lowest: before every value
        f.collator->appendSortKey(toUtf8(trimRight(v)), out);
    }
    return out;
}

void bindKey(sqlite3_stmt* s, int p, const std::string& key) {
    sqlite3_bind_blob(s, p, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

// Binds fields, memos, then sort keys, from parameter `first` on.
void SqliteDriver::bindRecord(sqlite3_stmt* s, const OpenFile& f, int first) {
    const FileDecl& d = *f.decl;
    int p = first;
    for (const auto& fd : d.fields) {
        std::string t = storedText(d.buffer + fd.offset, fd.length);
        sqlite3_bind_text(s, p++, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
    for (const auto& m : d.memos) {
        std::string t = toUtf8(trimRight(std::u32string_view(m.buffer, m.length)));
        sqlite3_bind_text(s, p++, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
    for (const auto& k : d.keys) bindKey(s, p++, formKey(f, k, d.buffer, false));
}

// Column 0 recno, 1 the sort key, then fields and memos.
void SqliteDriver::readRow(sqlite3_stmt* s, const FileDecl& d, int firstCol, Row& row) {
    row.recno = sqlite3_column_int64(s, 0);
    const void* sk = sqlite3_column_blob(s, 1);
    row.sk.assign(sk ? static_cast<const char*>(sk) : "",
                  static_cast<std::size_t>(sqlite3_column_bytes(s, 1)));
    row.record.assign(d.recordLength, '\0');
    // The row's strings keep their room from one read to the next, so a
    // read allocates nothing once the texts have been as long before.
    row.stored.resize(d.fields.size() + d.memos.size());
    int c = firstCol;
    std::size_t k = 0;
    for (const auto& fd : d.fields) {
        const unsigned char* t = sqlite3_column_text(s, c);
        const int n = sqlite3_column_bytes(s, c);
        row.stored[k++].assign(t ? reinterpret_cast<const char*>(t) : "",
                               static_cast<std::size_t>(n));
        decodeInto(t, n, row.record.data() + fd.offset, fd.length);
        ++c;
    }
    row.memos.resize(d.memos.size());
    for (std::size_t i = 0; i < d.memos.size(); ++i, ++c) {
        row.memos[i].resize(d.memos[i].length * kCharBytes);
        const unsigned char* t = sqlite3_column_text(s, c);
        const int n = sqlite3_column_bytes(s, c);
        row.stored[k++].assign(t ? reinterpret_cast<const char*>(t) : "",
                               static_cast<std::size_t>(n));
        decodeInto(t, n, row.memos[i].data(), d.memos[i].length);
    }
}

// A row is delivered once (a batch is read forward and never again), so its
// record, memos and texts are handed over to the file by swapping, not
// copied; the row keeps the file's former ones as room for its next read.
void SqliteDriver::deliver(OpenFile& f, Row& row) {
    const FileDecl& d = *f.decl;
    std::memcpy(d.buffer, row.record.data(), d.recordLength);
    for (std::size_t i = 0; i < d.memos.size(); ++i)
        std::memcpy(d.memos[i].buffer, row.memos[i].data(), d.memos[i].length * kCharBytes);
    f.current = row.recno;
    f.lastRecord.swap(row.record);
    f.lastMemos.swap(row.memos);
    f.lastStored.swap(row.stored);
    f.currentSkKey = -1;
    f.detailsRead = false;
}

// The cursor steps on from the current record in the order of its key.
void SqliteDriver::pointAtCurrent(OpenFile& f) {
    invalidate(f);
    if (f.current == 0) return;
    f.kind = CursorKind::Point;
    f.inclusive = false;
    f.recno = f.current;
    f.sk = f.keyIndex >= 0 ? formKey(f, f.decl->keys[f.keyIndex], f.lastRecord.data(), false)
                           : std::string();
}

// ---------------------------------------------------------------- open / close

Status SqliteDriver::open(const FileDecl& d, int mode) {
    if (files_.count(&d)) return fail(d, kAlreadyOpen, "File Already Open");
    const std::string file = name(d);
    struct stat st;
    if (lstat(file.c_str(), &st) != 0) return fail(d, kNoFile, "File Not Found");
    if (S_ISLNK(st.st_mode) && stat(file.c_str(), &st) != 0)
        return fail(d, kNoFile, "File Not Found (a link to a missing file)");
    if (S_ISDIR(st.st_mode)) return fail(d, kAccessDenied, cause::kIsFolder);
    if (access(file.c_str(), R_OK) != 0) return fail(d, kAccessDenied, systemCause(errno).text);

    auto f = std::make_unique<OpenFile>();
    f->decl = &d;
    f->share = decodeShareMode(mode);
    std::error_code ec;
    f->path = std::filesystem::absolute(file, ec).string();
    // The real file, through every link: its lock file lies beside it, and a
    // write needs both the file and its folder (for the journal).
    char* real = realpath(file.c_str(), nullptr);
    const std::string realFile = real ? real : f->path;
    std::free(real);
    if (f->share.writes) {
        if (faccessat(AT_FDCWD, realFile.c_str(), W_OK, AT_EACCESS) != 0)
            return fail(d, kReadOnly, errno == EROFS ? cause::kReadOnlyDisk : cause::kReadOnlyFile);
        const std::string folder = std::filesystem::path(realFile).parent_path().string();
        if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
            return fail(d, kReadOnly,
                        errno == EROFS ? cause::kReadOnlyDisk : cause::kReadOnlyFolder);
    }
    std::string why;
    if (int code = f->lock.acquire(realFile + ".lck", mode, why)) return fail(d, code, why);

    // An open that fails leaves the folder as it was: the lock file and the
    // commit anchor it made go again.
    auto abandon = [&](const Status& e, bool attached) {
        if (attached) {
            dropStatements(f->alias);
            std::string sql = "DETACH DATABASE " + ident(f->alias);
            sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
        }
        f->lock.discard();
        if (files_.empty()) {
            closeConnection();
            removeMadeAnchor();
        }
        return setError(e.code, e.text, e.file);
    };

    Status s = ensureConnection();
    if (!s.ok()) return abandon(fail(d, s.code, s.text), false);

    f->alias = "f" + std::to_string(nextAlias_++);
    // Never created here: a file that is not ours stays as it is on disk.
    const std::string uri = fileUri(f->path, f->share.writes ? "rw" : "ro");
    char* sql = sqlite3_mprintf("ATTACH DATABASE %Q AS %Q", uri.c_str(), f->alias.c_str());
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    sqlite3_free(sql);
    if (rc != SQLITE_OK) return abandon(sqlFail(d, rc), false);
    // A page cache for the work: SQLite's 2 MB default fills with dirty
    // pages in a large transaction (an import, a rename in many companies),
    // which then spill to the file and are read back again and again. The
    // cache takes memory only as pages are read, up to this.
    sql = sqlite3_mprintf("PRAGMA %Q.cache_size = %d", f->alias.c_str(), -kCacheKiB);
    sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    sqlite3_free(sql);
    bool keysInvalid = false;
    s = validate(d, *f, keysInvalid);
    if (s.ok() && f->share.writes && sqlite3_db_readonly(db_, f->alias.c_str()) == 1)
        s = fail(d, kReadOnly, cause::kReadOnlyFile);
    if (s.ok() && keysInvalid) {
        if (f->share.denyRead && f->share.denyWrite && f->share.writes) {
            f->repairOnly = true;  // kept open for build() alone
        } else {
            s = fail(d, kInvalidKeyFile, "Invalid Key File: the indexes do not match the keys");
        }
    }
    // A commit over several files is atomic only in the rollback journal
    // mode: a file that another tool switched to WAL is switched back, or
    // not opened for writing.
    if (s.ok() && f->share.writes &&
        pragmaText("PRAGMA " + ident(f->alias) + ".journal_mode") == "wal" &&
        pragmaText("PRAGMA " + ident(f->alias) + ".journal_mode=DELETE") != "delete")
        s = fail(d, kLocked, "in WAL mode, open in another program");
    if (s.ok()) s = openDetails(d, *f);
    if (!s.ok() && !f->repairOnly) return abandon(s, true);
    std::string fields;
    for (const auto& fd : d.fields)
        fields += (fields.empty() ? "" : ",") + ident(unprefixed(fd.name));
    for (const auto& m : d.memos) fields += "," + ident(unprefixed(m.name));
    f->fieldList = fields;
    const bool repair = f->repairOnly;
    if (notify_ >= 0) watchFile(*f);
    files_[&d] = std::move(f);
    if (repair) return fail(d, kInvalidKeyFile, "Invalid Key File: open for rebuilding the keys");
    return setError(0);
}

// A data file's lock file and journals lie beside the file itself, through
// any link to it; the commit anchor and its super-journals lie in the
// folder the files are opened in.
std::vector<std::string> SqliteDriver::dataSetPaths(std::span<const FileDecl* const> files) const {
    std::vector<std::string> out;
    auto beside = [&](const std::string& p) {
        for (const char* suffix : {"", ".lck", "-journal", "-wal", "-shm"})
            out.push_back(p + suffix);
    };
    for (const FileDecl* d : files) {
        const std::string p = path(*d);
        beside(p);
        if (char* real = realpath(p.c_str(), nullptr)) {
            if (p != real) beside(real);
            std::free(real);
        }
    }
    std::error_code ec;
    const std::string dir = db_ ? anchorDir_ : std::filesystem::current_path(ec).string();
    beside(dir + "/" + kAnchorName);
    for (const auto& n : superJournals(dir)) out.push_back(dir + "/" + n);
    return out;
}

// Whether `records` in the attached file is a table (a view of that name is
// another program's file, whatever its columns).
bool SqliteDriver::recordsIsTable(const std::string& alias) {
    char* q =
        sqlite3_mprintf("SELECT type FROM %Q.sqlite_schema WHERE name = 'records'", alias.c_str());
    sqlite3_stmt* s = nullptr;
    bool table = false;
    if (sqlite3_prepare_v2(db_, q, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(s, 0);
        table = t && std::strcmp(reinterpret_cast<const char*>(t), "table") == 0;
    }
    sqlite3_finalize(s);
    sqlite3_free(q);
    return table;
}

Status SqliteDriver::validate(const FileDecl& d, OpenFile& f, bool& keysInvalid) {
    const std::string a = ident(f.alias);
    // Reading the schema and both ends of the table finds a file that is not
    // a database, or one cut short, before anything else is done with it.
    std::vector<std::pair<std::string, std::string>> cols;
    {
        int rc;
        sqlite3_stmt* s = nullptr;
        std::string sql = "PRAGMA " + a + ".table_info(records)";
        rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr);
        if (rc == SQLITE_OK)
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
                auto txt = [&](int c) {
                    const unsigned char* t = sqlite3_column_text(s, c);
                    return std::string(t ? reinterpret_cast<const char*>(t) : "");
                };
                cols.emplace_back(txt(1), txt(2));
            }
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) return sqlFail(d, rc);
    }
    std::vector<std::pair<std::string, std::string>> want;
    want.emplace_back("recno", "INTEGER");
    for (const auto& fd : d.fields)
        want.emplace_back(unprefixed(fd.name), "CHAR(" + std::to_string(fd.length) + ")");
    for (const auto& m : d.memos)
        want.emplace_back(unprefixed(m.name), "VARCHAR(" + std::to_string(m.length) + ")");
    std::vector<std::pair<std::string, std::string>> layout;
    std::set<std::string> sks;
    for (auto& c : cols) {
        if (c.first.rfind("sk_", 0) == 0)
            sks.insert(c.first);
        else
            layout.push_back(c);
    }
    if (cols.empty())
        return fail(d, kBadAccess, "Cannot Access File As Declared: no records table");
    if (!recordsIsTable(f.alias))
        return fail(d, kBadAccess, "Cannot Access File As Declared: not one of our files");
    if (layout != want)
        return fail(d, kBadAccess, "Cannot Access File As Declared: the fields differ");
    // Only the declared keys' columns and indexes are the key file; a sort-key
    // column or index that another tool added is no part of it.
    for (const auto& k : d.keys)
        if (!sks.count("sk_" + unprefixed(k.name))) keysInvalid = true;

    // Indexes by name: their columns and uniqueness.
    std::map<std::string, std::pair<bool, std::vector<std::string>>> idx;
    {
        sqlite3_stmt* s = nullptr;
        char* q = sqlite3_mprintf(
            "SELECT il.name, il.\"unique\", ii.name FROM pragma_index_list('records', %Q) AS il,"
            " pragma_index_info(il.name, %Q) AS ii ORDER BY il.name, ii.seqno",
            f.alias.c_str(), f.alias.c_str());
        std::string sql = q;
        sqlite3_free(q);
        int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr);
        if (rc == SQLITE_OK)
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
                std::string n = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
                const unsigned char* c = sqlite3_column_text(s, 2);
                auto& e = idx[n];
                e.first = sqlite3_column_int(s, 1) != 0;
                e.second.push_back(c ? reinterpret_cast<const char*>(c) : "");
            }
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) return sqlFail(d, rc);
    }
    for (const auto& k : d.keys) {
        const std::string kn = unprefixed(k.name), sk = "sk_" + kn;
        auto ix = idx.find("ix_" + kn);
        if (ix == idx.end() || ix->second.first ||
            ix->second.second != std::vector<std::string>{sk, "recno"})
            keysInvalid = true;
        auto ux = idx.find("ux_" + kn);
        if (k.unique() != (ux != idx.end())) keysInvalid = true;
        if (ux != idx.end() &&
            (!ux->second.first || ux->second.second != std::vector<std::string>{sk}))
            keysInvalid = true;
    }
    // The collation the keys were formed by: the file's own locale, keyed
    // by this collator version, or the keys are formed again.
    std::string locale, version;
    const bool recorded = readCollation(f, locale, version);
    f.collator = &Collator::forLocale(recorded ? locale : stationCollationLocale());
    if (!recorded || f.collator->version() != version) keysInvalid = true;
    if (!keysInvalid && unkeyedRows(f)) keysInvalid = true;
    if (d.search && !textIndexValid(d, f)) keysInvalid = true;
    // Touch the last page of the table: a file cut short fails here.
    sqlite3_stmt* s = nullptr;
    std::string sql = "SELECT max(recno) FROM " + a + ".records";
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(s);
    sqlite3_finalize(s);
    if (rc != SQLITE_ROW) return sqlFail(d, rc);
    return setError(0);
}

// Whether a row holds a sort key that no value forms: another tool's row
// written without its keys (an empty BLOB, NULL, a text or a number), which
// would stand apart from the order of its value and mislead every step and
// change made through that key. Every such key sorts before the key of blank
// fields, the lowest a value forms, so one look at the start of each index
// finds them, however long the file.
bool SqliteDriver::unkeyedRows(const OpenFile& f) {
    const FileDecl& d = *f.decl;
    std::string blank(d.recordLength, '\0');
    for (const auto& fd : d.fields) {
        const std::u32string b(fd.length, U' ');
        std::memcpy(blank.data() + fd.offset, b.data(), fd.length * kCharBytes);
    }
    for (const auto& k : d.keys) {
        const std::string kn = unprefixed(k.name), sk = ident("sk_" + kn);
        const std::string sql = "SELECT " + sk + " FROM " + ident(f.alias) +
                                ".records INDEXED BY " + ident("ix_" + kn) + " ORDER BY " + sk +
                                ", recno LIMIT 1";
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

Status SqliteDriver::close(const FileDecl& d) {
    auto it = files_.find(&d);
    if (it == files_.end()) return fail(d, kNotOpen, "File Not Open");
    if (inTxn_) {
        for (auto* t : txnFiles_)
            if (t == &d) return fail(d, kLocked, "The file is in a transaction");
        // Written outside the files the transaction named, it still has
        // search index rows to write at the commit.
        for (const auto& w : indexWrites_)
            if (w.file == it->second.get())
                return fail(d, kLocked, "The file is in a transaction");
    }
    finalizeFile(*it->second);
    files_.erase(it);
    if (files_.empty() && !inTxn_) closeConnection();
    return setError(0);
}

// The file's record of its collation: one row of locale and version. False
// when there is none (or it is not one row of two texts).
bool SqliteDriver::readCollation(const OpenFile& f, std::string& locale, std::string& version) {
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
        locale = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        version = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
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

constexpr const char* kDetailsTable = "details";
const char* const kDetailsColumns[] = {"recno", "line", "label", "value"};
constexpr const char* kDetailsTrigger = "details_of_record";

// The details table and the trigger that removes a record's lines with it.
std::string detailsSql(const std::string& prefix) {
    return "CREATE TABLE IF NOT EXISTS " + prefix + kDetailsTable +
           "(recno INTEGER NOT NULL, line INTEGER NOT NULL, label TEXT NOT NULL DEFAULT '', "
           "value TEXT NOT NULL DEFAULT '', PRIMARY KEY(recno, line)) WITHOUT ROWID;\n"
           "CREATE TRIGGER IF NOT EXISTS " +
           prefix + kDetailsTrigger + " AFTER DELETE ON records BEGIN DELETE FROM " +
           kDetailsTable + " WHERE recno = old.recno; END;\n";
}

std::string schemaSql(const FileDecl& d, const std::string& prefix, bool table) {
    std::string sql;
    if (table) {
        sql = "CREATE TABLE " + prefix + "records(recno INTEGER PRIMARY KEY";
        for (const auto& fd : d.fields)
            sql += ", " + ident(unprefixed(fd.name)) + " CHAR(" + std::to_string(fd.length) +
                   ") NOT NULL DEFAULT ''";
        for (const auto& m : d.memos)
            sql += ", " + ident(unprefixed(m.name)) + " VARCHAR(" + std::to_string(m.length) +
                   ") NOT NULL DEFAULT ''";
        for (const auto& k : d.keys)
            sql += ", " + ident("sk_" + unprefixed(k.name)) + " BLOB NOT NULL DEFAULT x''";
        sql += ");\n";
    }
    for (const auto& k : d.keys) {
        const std::string kn = unprefixed(k.name), sk = ident("sk_" + kn);
        sql += "CREATE INDEX " + prefix + ident("ix_" + kn) + " ON records(" + sk + ", recno);\n";
        if (k.unique())
            sql +=
                "CREATE UNIQUE INDEX " + prefix + ident("ux_" + kn) + " ON records(" + sk + ");\n";
    }
    return sql;
}

Status SqliteDriver::create(const FileDecl& d) {
    if (files_.count(&d)) return fail(d, kAlreadyOpen, "File Already Open");
    const std::string file = name(d);
    struct stat st;
    if (lstat(file.c_str(), &st) == 0)
        return fail(d, kFileExists, "File Already Exists: it is left as it is");
    // Built under a private name and linked into place, so that a second
    // station creating the same file at once never finds half a file, and an
    // existing one is never replaced.
    const std::string tmp = file + ".new-" + std::to_string(getpid());
    ::unlink(tmp.c_str());
    sqlite3* c = nullptr;
    int rc = sqlite3_open_v2(tmp.c_str(), &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Cause err;
    if (rc == SQLITE_OK) {
        std::string sql = "PRAGMA journal_mode=DELETE;\nBEGIN;\n" + schemaSql(d, "", true) +
                          collationSql("", Collator::forLocale(stationCollationLocale())) +
                          (d.details ? detailsSql("") : std::string()) +
                          (d.search ? textindex::schemaSql(d, "") : std::string()) + "COMMIT;";
        rc = sqlite3_exec(c, sql.c_str(), nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) err = sqliteCause(rc, sqlite3_system_errno(c));
    sqlite3_close(c);
    if (rc != SQLITE_OK) {
        ::unlink(tmp.c_str());
        return fail(d, err.code, err.text);
    }
    int lr = ::link(tmp.c_str(), file.c_str());
    int e = errno;
    ::unlink(tmp.c_str());
    ::unlink((tmp + "-journal").c_str());
    if (lr != 0) {
        if (e == EEXIST) return fail(d, kFileExists, "File Already Exists: it is left as it is");
        Cause c = systemCause(e);
        return fail(d, e == EACCES || e == EPERM ? kAccessDenied : kIoError, c.text);
    }
    return setError(0);
}

Status SqliteDriver::check(const FileDecl& d) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    return quickCheck(d, *f);
}

// SQLite's quick check of the file's pages, records and indexes: its first
// answer is "ok" for a sound file, else the first damage it found.
Status SqliteDriver::quickCheck(const FileDecl& d, const OpenFile& f) {
    const std::string sql = "PRAGMA " + ident(f.alias) + ".quick_check(1)";
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr);
    std::string answer;
    if (rc == SQLITE_OK) rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(s, 0);
        answer = t ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_finalize(s);
    if (rc == SQLITE_ROW && answer == "ok") return setError(0);
    if (rc == SQLITE_ROW || (rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB)
        return fail(d, kIoError, cause::kDamaged);
    return sqlFail(d, rc);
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
        declaredIndexes.insert("ix_" + unprefixed(k.name));
        declaredIndexes.insert("ux_" + unprefixed(k.name));
    }
    for (const auto& n : names("SELECT name FROM " + a +
                               ".sqlite_schema WHERE type='index' AND tbl_name='records' AND sql "
                               "IS NOT NULL")) {
        if (rc == SQLITE_OK && declaredIndexes.count(n))
            rc = exec("DROP INDEX " + a + "." + ident(n));
    }
    std::set<std::string> want;
    for (const auto& k : d.keys) want.insert("sk_" + unprefixed(k.name));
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
    if (!f.collator) f.collator = &Collator::forLocale(stationCollationLocale());
    if (rc == SQLITE_OK) rc = exec(collationSql(a + ".", *f.collator));
    // The work ahead: every record's keys, then each index a pass over the
    // records.
    std::uint64_t records = 0, done = 0, total = 0;
    if (progress && rc == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        rc = sqlite3_prepare_v2(db_, ("SELECT count(*) FROM " + a + ".records").c_str(), -1, &s,
                                nullptr);
        if (rc == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            records = static_cast<std::uint64_t>(sqlite3_column_int64(s, 0));
        sqlite3_finalize(s);
        std::uint64_t indexes = 0;
        for (const auto& k : d.keys) indexes += k.unique() ? 2 : 1;
        // The search index is one more pass.
        total = records * ((d.keys.empty() ? 0 : 1 + indexes) + (d.search ? 1 : 0));
    }
    auto tell = [&](std::uint64_t now) {
        if (progress) progress(std::min(now, total), total);
    };
    // Every sort key is computed again from its fields.
    if (rc == SQLITE_OK && !d.keys.empty()) {
        std::string sel = "SELECT recno";
        for (const auto& fd : d.fields) sel += "," + ident(unprefixed(fd.name));
        sel += " FROM " + a + ".records";
        std::string upd = "UPDATE " + a + ".records SET ";
        for (std::size_t i = 0; i < d.keys.size(); ++i)
            upd += (i ? "," : "") + ident("sk_" + unprefixed(d.keys[i].name)) + "=?" +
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
            if (++done % 100 == 0) tell(done);
        }
        sqlite3_finalize(s);
        sqlite3_finalize(u);
    }
    if (rc == SQLITE_OK) {
        // One index at a time, so that the rebuild can tell how far it is.
        done = records;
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
            tell(done += records);
        }
    }
    if (rc == SQLITE_OK && d.search) {
        rc = exec(textindex::schemaSql(d, a + "."));
        if (rc == SQLITE_OK)
            rc = fillTextIndex(f, [&](std::uint64_t indexed) { tell(done + indexed); });
        tell(done += records);
    }
    if (rc != SQLITE_OK) {
        Status e = sqlFail(d, rc);
        exec("ROLLBACK");
        return e;
    }
    rc = exec("COMMIT");
    if (rc != SQLITE_OK) {
        Status e = sqlFail(d, rc);
        exec("ROLLBACK");
        return e;
    }
    f.repairOnly = false;
    invalidate(f);
    return setError(0);
}

// ---------------------------------------------------------------- reading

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
    sqlite3_reset(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return (void)sqlFail(d, rc), false;
    (void)setError(0);
    return rc == SQLITE_ROW;
}

Status SqliteDriver::readOne(OpenFile& f, sqlite3_stmt* s) {
    const FileDecl& d = *f.decl;
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        readRow(s, d, 2, scratch_);
        sqlite3_reset(s);
        deliver(f, scratch_);
        return setError(0);
    }
    sqlite3_reset(s);
    if (rc == SQLITE_DONE) return fail(d, kRecordNotFound, "Record Not Found");
    return sqlFail(d, rc);
}

Status SqliteDriver::get(const FileDecl& d, const KeyDecl& key) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    int k = keyIndexOf(d, key);
    if (k < 0) return fail(d, kBadAccess, std::string("No such key: ") + key.name);
    const std::string sk = ident("sk_" + unprefixed(key.name));
    int rc;
    sqlite3_stmt* s =
        stmt("SELECT recno, " + sk + ", " + f->fieldList + " FROM " + ident(f->alias) +
                 ".records WHERE " + sk + " = ?1 ORDER BY " + sk + ", recno LIMIT 1",
             rc);
    if (!s) return sqlFail(d, rc);
    bindKey(s, 1, formKey(*f, key, d.buffer, false));
    Status r = readOne(*f, s);
    if (r.ok()) {
        f->keyIndex = k;
        f->keySet = true;
        pointAtCurrent(*f);
    }
    return r;
}

Status SqliteDriver::getByPointer(const FileDecl& d, std::uint32_t recordNumber) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    if (recordNumber == 0) {
        f->current = 0;
        return fail(d, kRecordNotFound, "Record Not Found: record number 0");
    }
    int rc;
    sqlite3_stmt* s = stmt("SELECT recno, '', " + f->fieldList + " FROM " + ident(f->alias) +
                               ".records WHERE recno = ?1",
                           rc);
    if (!s) return sqlFail(d, rc);
    sqlite3_bind_int64(s, 1, recordNumber);
    Status r = readOne(*f, s);
    if (r.ok()) pointAtCurrent(*f);
    return r;
}

Status SqliteDriver::set(const FileDecl& d, const KeyDecl& key) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    int k = keyIndexOf(d, key);
    if (k < 0) return fail(d, kBadAccess, std::string("No such key: ") + key.name);
    f->keyIndex = k;
    f->keySet = true;
    f->kind = CursorKind::Start;
    invalidate(*f);
    return setError(0);
}

Status SqliteDriver::setAt(const FileDecl& d, const KeyDecl& key, std::uint32_t rn,
                           bool withRecno) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    int k = keyIndexOf(d, key);
    if (k < 0) return fail(d, kBadAccess, std::string("No such key: ") + key.name);
    f->keyIndex = k;
    f->keySet = true;
    f->kind = CursorKind::Point;
    f->inclusive = true;
    f->sk = formKey(*f, key, d.buffer, true);
    f->recno = withRecno ? static_cast<sqlite3_int64>(rn) : 0;
    invalidate(*f);
    return setError(0);
}

Status SqliteDriver::reset(const FileDecl& d, const KeyDecl& key, const std::string& position) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    int k = keyIndexOf(d, key);
    if (k < 0) return fail(d, kBadAccess, std::string("No such key: ") + key.name);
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
    f->keyIndex = k;
    f->keySet = true;
    f->kind = CursorKind::Point;
    f->inclusive = true;
    f->sk = sk;
    f->recno = rn;
    invalidate(*f);
    return setError(0);
}

Status SqliteDriver::step(const FileDecl& d, bool forward) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    if (f->kind == CursorKind::Ended) return fail(d, kEndOfFile, "End of File");
    if (f->kind == CursorKind::None) {
        if (f->current == 0) {
            f->kind = CursorKind::Start;  // record order from the start
        } else {
            pointAtCurrent(*f);
        }
    }
    if (f->search && f->search->stale)
        if (Status s = findMatches(*f); !s.ok()) return s;
    if (f->search && f->search->listed) return searchStep(*f, forward);
    if (f->aheadPos < f->aheadCount && f->aheadForward == forward) {
        if (f->hintLeft > 0) --f->hintLeft;
        Row& row = f->ahead[f->aheadPos++];
        deliver(*f, row);
        if (f->keyIndex >= 0) {
            f->currentSk = row.sk;
            f->currentSkKey = f->keyIndex;
        }
        f->kind = CursorKind::Point;
        f->inclusive = false;
        f->sk = row.sk;
        f->recno = row.recno;
        return setError(0);
    }
    if (f->aheadForward != forward) f->batch = kFirstBatch;
    f->aheadForward = forward;
    f->aheadPos = f->aheadCount = 0;

    // One prepared statement per key, direction and bound: re-run from the
    // cursor for each batch.
    const bool byKey = f->keyIndex >= 0;
    const std::string sk = byKey ? ident("sk_" + unprefixed(d.keys[f->keyIndex].name)) : "''";
    std::string bindSk;
    sqlite3_int64 bindRn;
    bool incl = true;
    SearchState* search = f->search.get();
    if (search && search->resume && search->resumeForward == forward &&
        f->kind == CursorKind::Point && f->recno == search->resumeAfter) {
        // The last batch of a reading search read on past what it kept.
        bindSk = search->resumeSk;
        bindRn = search->resumeRecno;
        incl = false;
    } else if (f->kind == CursorKind::Start) {
        bindSk = forward ? "" : kAboveAll;
        bindRn = forward ? LLONG_MIN : LLONG_MAX;
    } else {
        bindSk = f->sk;
        bindRn = f->recno;
        incl = f->inclusive;
    }
    const char* op = forward ? (incl ? ">=" : ">") : (incl ? "<=" : "<");
    const char* dir = forward ? "" : " DESC";
    // A hinted batch holds the reads the caller still expects and leaves the
    // doubling as it was; reads beyond the hint go back to the batches.
    const bool hinted = f->hinted && f->hintLeft > 0;
    std::size_t want = hinted ? std::min(f->hintLeft, kMaxHintBatch) : f->batch;
    if (search) want = std::max(want, kSearchBatch);
    f->hinted = hinted;  // a hint holds until its reads are done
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
        const std::size_t limit = want - n;
        sqlite3_bind_int64(s, 3, static_cast<sqlite3_int64>(limit));
        std::size_t got = 0;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            readRow(s, d, 2, f->ahead[n]);
            ++scanned;
            full = ++got == limit;
            if (search) {
                // Where the next batch goes on, whether this row is kept or not.
                search->resumeSk = f->ahead[n].sk;
                search->resumeRecno = f->ahead[n].recno;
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
        read = readInto("?1 IS NOT NULL AND recno " + std::string(op) + " ?2",
                        std::string("recno") + dir, true, rc);
    }
    if (!read) return sqlFail(d, rc);
    if (!hinted) f->batch = std::min(f->batch * 2, kMaxBatch);
    if (search && scanned > 0) {
        search->resume = true;
        search->resumeForward = forward;
        if (n == 0) {
            // Nothing kept: on from the last record read.
            f->kind = CursorKind::Point;
            f->inclusive = false;
            f->sk = search->resumeSk;
            f->recno = search->resumeRecno;
            search->resume = false;
            f->batch = kMaxBatch;
            return step(d, forward);
        }
        search->resumeAfter = f->ahead[n - 1].recno;
    }
    if (n == 0) return fail(d, kEndOfFile, "End of File");
    f->aheadCount = n;
    return step(d, forward);
}

std::string SqliteDriver::position(const FileDecl& d) const {
    auto it = files_.find(&d);
    if (it == files_.end() || it->second->current == 0) return {};
    // Ten digits with leading zeros; a list takes one for every row it reads.
    std::string out(10, '0');
    unsigned long long n = static_cast<unsigned long long>(it->second->current);
    for (std::size_t i = 10; i-- > 0 && n > 0; n /= 10) out[i] = static_cast<char>('0' + n % 10);
    if (n > 0) out.insert(0, std::to_string(n));
    return out;
}

std::string SqliteDriver::position(const FileDecl& d, const KeyDecl& key) const {
    auto it = files_.find(&d);
    if (it == files_.end() || it->second->current == 0) return {};
    int k = keyIndexOf(d, key);
    if (k < 0) return {};
    const OpenFile& f = *it->second;
    if (f.currentSkKey == k) return position(d) + f.currentSk;
    return position(d) + formKey(f, d.keys[k], f.lastRecord.data(), false);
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
        if (!asRead || c < 1 || static_cast<std::size_t>(c) > d.fields.size()) continue;
        const FieldDecl& fd = d.fields[c - 1];
        asRead = std::memcmp(d.buffer + fd.offset, f.lastRecord.data() + fd.offset,
                             fd.length * kCharBytes) == 0;
    }
    if (asRead) return f.currentSk;
    return formKey(f, d.keys[k], d.buffer, false);
}

// The record, its memos and its stored texts as read, one after the other.
Driver::ReadMark SqliteDriver::markRead(const FileDecl& d) const {
    auto it = files_.find(&d);
    if (it == files_.end()) return {};
    const OpenFile& f = *it->second;
    ReadMark m{static_cast<std::uint32_t>(f.current), {f.lastRecord}};
    m.asRead.insert(m.asRead.end(), f.lastMemos.begin(), f.lastMemos.end());
    m.asRead.insert(m.asRead.end(), f.lastStored.begin(), f.lastStored.end());
    m.detailsRead = f.detailsRead;
    m.details = f.detailsAsRead;
    return m;
}

void SqliteDriver::restoreRead(const FileDecl& d, const ReadMark& mark) {
    auto it = files_.find(&d);
    const std::size_t memos = d.memos.size();
    if (it == files_.end() || mark.asRead.size() < 1 + memos) return Driver::restoreRead(d, mark);
    OpenFile& f = *it->second;
    f.current = mark.record;
    f.lastRecord = mark.asRead[0];
    f.lastMemos.assign(mark.asRead.begin() + 1, mark.asRead.begin() + 1 + memos);
    f.lastStored.assign(mark.asRead.begin() + 1 + memos, mark.asRead.end());
    f.currentSkKey = -1;
    f.detailsRead = mark.detailsRead;
    f.detailsAsRead = mark.details;
    pointAtCurrent(f);
}

bool SqliteDriver::duplicate(const FileDecl& d, const KeyDecl& key) {
    OpenFile* f;
    if (!needOpen(d, f).ok()) return false;
    if (!key.unique() || keyIndexOf(d, key) < 0) return false;
    const std::string sk = ident("sk_" + unprefixed(key.name));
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

void SqliteDriver::endOfRange(const FileDecl& d) {
    auto it = files_.find(&d);
    if (it == files_.end()) return;
    it->second->kind = CursorKind::Ended;
    invalidate(*it->second);
}

// ---------------------------------------------------------------- writing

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
    for (const auto& k : d.keys) cols += "," + ident("sk_" + unprefixed(k.name));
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
    keepAsWritten(*f);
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
        std::vector<std::string> before;
        Status s = textsIndexed(*f, before);
        if (s.ok()) s = putRow(d, f);
        if (s.ok()) {
            const std::vector<std::string> after = bufferTexts(d);
            for (std::size_t p = 0; s.ok() && p < after.size() && p < before.size(); ++p)
                if (p < written_.size() && written_[p])
                    if (int rc = reindexPart(*f, recno, p, before[p], after[p]); rc != SQLITE_OK)
                        s = sqlFail(d, rc);
            if (!s.ok()) restoreRead(d, mark);
        }
        return s;
    });
}

Status SqliteDriver::putRow(const FileDecl& d, OpenFile* f) {
    if (f->current == 0) return fail(d, kNoCurrentRecord, "No Current Record");
    const bool known = f->lastRecord.size() == d.recordLength;
    const char* was = f->lastRecord.data();
    std::vector<bool> fieldChanged(d.fields.size());
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
        const FieldDecl& fd = d.fields[i];
        fieldChanged[i] =
            !known || std::memcmp(d.buffer + fd.offset, was + fd.offset, fd.length * kCharBytes);
    }
    // A sort key follows from its fields: it is written when one of them
    // changed, and then with all of them; a key on several fields can draw
    // in the fields of another, hence the rounds.
    std::vector<bool> keyChanged(d.keys.size());
    for (bool more = true; more;) {
        more = false;
        for (std::size_t i = 0; i < d.keys.size(); ++i) {
            if (keyChanged[i]) continue;
            const KeyDecl& k = d.keys[i];
            bool changed = !known;
            for (int c : k.components)
                if (c >= 1 && static_cast<std::size_t>(c) <= d.fields.size())
                    changed = changed || fieldChanged[c - 1];
            if (!changed) continue;
            keyChanged[i] = more = true;
            for (int c : k.components)
                if (c >= 1 && static_cast<std::size_t>(c) <= d.fields.size())
                    fieldChanged[c - 1] = true;
        }
    }
    std::vector<std::pair<std::string, std::string>> cols;  // column, stored value
    // The fields and memos written must still hold what was read: a station
    // that changed one since wins, and this put fails, writing nothing.
    std::vector<std::pair<std::string, std::string>> asRead;  // column, text as read
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
        if (!fieldChanged[i]) continue;
        const FieldDecl& fd = d.fields[i];
        cols.emplace_back(unprefixed(fd.name), storedText(d.buffer + fd.offset, fd.length));
        if (known)
            asRead.emplace_back(cols.back().first,
                                storedAsRead(*f, i, storedText(was + fd.offset, fd.length)));
    }
    for (std::size_t i = 0; i < d.memos.size(); ++i) {
        const MemoDecl& m = d.memos[i];
        const char* memo = reinterpret_cast<const char*>(m.buffer);
        const bool memoKnown =
            i < f->lastMemos.size() && f->lastMemos[i].size() == m.length * kCharBytes;
        if (memoKnown && std::memcmp(memo, f->lastMemos[i].data(), m.length * kCharBytes) == 0)
            continue;
        cols.emplace_back(unprefixed(m.name), storedText(memo, m.length));
        if (memoKnown)
            asRead.emplace_back(cols.back().first,
                                storedAsRead(*f, d.fields.size() + i,
                                             storedText(f->lastMemos[i].data(), m.length)));
    }
    // The parts this change writes, for the search index.
    written_.assign(d.fields.size() + d.memos.size(), false);
    for (std::size_t i = 0; i < d.fields.size(); ++i) written_[i] = fieldChanged[i];
    for (std::size_t i = 0; i < d.memos.size(); ++i)
        for (const auto& c : cols)
            if (c.first == unprefixed(d.memos[i].name)) written_[d.fields.size() + i] = true;
    const std::size_t firstKeyCol = cols.size();  // the sort keys come last
    for (std::size_t i = 0; i < d.keys.size(); ++i)
        if (keyChanged[i])
            cols.emplace_back("sk_" + unprefixed(d.keys[i].name),
                              formKey(*f, d.keys[i], d.buffer, false));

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
        sqlite3_bind_text(s, static_cast<int>(i + 1), cols[i].second.data(),
                          static_cast<int>(cols[i].second.size()), SQLITE_TRANSIENT);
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
    keepAsWritten(*f);
    if (f->kind != CursorKind::Ended) pointAtCurrent(*f);
    return setError(0);
}

// " AND rtrim(col)=?n ..." for each column and its text as read, from
// parameter `first` on. Trailing blanks that another tool stored are no
// change.
std::string SqliteDriver::unchangedSince(
    const std::vector<std::pair<std::string, std::string>>& was, int first) {
    std::string where;
    for (std::size_t i = 0; i < was.size(); ++i)
        where += " AND rtrim(" + ident(was[i].first) + ")=?" + std::to_string(first + i);
    return where;
}

void SqliteDriver::bindTexts(sqlite3_stmt* s,
                             const std::vector<std::pair<std::string, std::string>>& texts,
                             int first) {
    for (std::size_t i = 0; i < texts.size(); ++i)
        sqlite3_bind_text(s, static_cast<int>(first + i), texts[i].second.data(),
                          static_cast<int>(texts[i].second.size()), SQLITE_TRANSIENT);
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
    std::vector<std::pair<std::string, std::string>> was;
    if (f->lastRecord.size() == d.recordLength) {
        for (std::size_t i = 0; i < d.fields.size(); ++i) {
            const FieldDecl& fd = d.fields[i];
            was.emplace_back(
                unprefixed(fd.name),
                storedAsRead(*f, i, storedText(f->lastRecord.data() + fd.offset, fd.length)));
        }
        for (std::size_t i = 0; i < d.memos.size() && i < f->lastMemos.size(); ++i)
            if (f->lastMemos[i].size() == d.memos[i].length * kCharBytes)
                was.emplace_back(
                    unprefixed(d.memos[i].name),
                    storedAsRead(*f, d.fields.size() + i,
                                 storedText(f->lastMemos[i].data(), d.memos[i].length)));
    }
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

// ---------------------------------------------------------------- details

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
    if (!outermost) return body();
    const std::size_t queued = indexWrites_.size();
    int rc = run("SAVEPOINT kem_write");
    if (rc != SQLITE_OK) return sqlFail(d, rc);
    // Alone, the write takes this file's lock before it reads anything, as
    // a single statement would, so that it waits for another station's
    // write instead of failing at once.
    {
        std::string sql = "DELETE FROM " + ident(f.alias) + ".records WHERE 0";
        rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    }
    Status s = rc == SQLITE_OK ? body() : sqlFail(d, rc);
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
        std::string sql = detailsSql(ident(f.alias) + ".");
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
        std::string sql = detailsSql(ident(f.alias) + ".");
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

// ---------------------------------------------------------------- transactions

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
    for (auto& [decl, f] : files_) invalidate(*f);
    return setError(0);
}

Status SqliteDriver::commit() {
    if (!inTxn_) return setError(kNoCurrentRecord, "No transaction is active");
    if (!indexWrites_.empty()) {
        // Still in the transaction when they fail: it may be tried again.
        int rc = sqlite3_exec(db_, "SAVEPOINT kem_index", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) rc = writeIndexRows();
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

// ---------------------------------------------------------------- other stations

// Each file's data_version changes when another connection commits to it.
std::uint64_t SqliteDriver::changeCount() {
    if (notify_ >= 0) {
        char buf[4096];
        while (::read(notify_, buf, sizeof buf) > 0) {
        }
    }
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

Status SqliteDriver::changedSinceRead(const FileDecl& d, std::vector<std::size_t>& fields) {
    fields.clear();
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    if (f->current == 0) return fail(d, kNoCurrentRecord, "No Current Record");
    int rc;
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
    auto rtrimmed = [](std::string_view t) {
        while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
        return t;
    };
    const std::size_t n = d.fields.size() + d.memos.size();
    if (f->lastStored.size() != n || now.stored.size() != n) return setError(0);
    for (std::size_t i = 0; i < n; ++i)
        if (rtrimmed(now.stored[i]) != rtrimmed(f->lastStored[i])) fields.push_back(i);
    return setError(0);
}

// ---------------------------------------------------------------- search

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
            same = t && std::string(reinterpret_cast<const char*>(t)) == textindex::version(d);
        }
    sqlite3_finalize(s);
    return rows == 1 && same;
}

// The details as one part of the index: a line each, its label and value.
std::string detailsText(const std::vector<DetailLine>& lines) {
    std::string out;
    for (const auto& l : lines) {
        if (!out.empty()) out += '\n';
        out += l.label + " " + l.value;
    }
    return out;
}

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
    if (f.search) f.search->stale = true;
    if (before == after) return SQLITE_OK;
    std::string was, now;
    textindex::appendDocument(before, was);
    textindex::appendDocument(after, now);
    if (was == now) return SQLITE_OK;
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
    if (inTxn_) {
        // Written at the commit: see IndexWrite.
        if (!was.empty()) indexWrites_.push_back({&f, rowid, true, std::move(was)});
        if (!now.empty()) indexWrites_.push_back({&f, rowid, false, std::move(now)});
        return SQLITE_OK;
    }
    if (!was.empty())
        write("INSERT INTO " + table + "(" + textindex::kTable +
                  ", rowid, folded) VALUES('delete', ?1, ?2)",
              was);
    if (rc == SQLITE_OK && !now.empty())
        write("INSERT INTO " + table + "(rowid, folded) VALUES(?1, ?2)", now);
    return rc;
}

// The index rows a transaction changed, written into the index in the order
// they were asked for.
int SqliteDriver::writeIndexRows() {
    int rc = SQLITE_OK;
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
    }
    return rc;
}

// The texts the index holds for the current record, fields then memos: the
// texts as read, which a change or delete finds unchanged or fails, or else
// the texts stored now.
Status SqliteDriver::textsIndexed(OpenFile& f, std::vector<std::string>& texts) {
    if (asReadKnown(f)) {
        texts = asReadTexts(f);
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
    texts.clear();
    if (rc == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            const unsigned char* t = sqlite3_column_text(s, c);
            texts.emplace_back(t ? reinterpret_cast<const char*>(t) : "",
                               static_cast<std::size_t>(sqlite3_column_bytes(s, c)));
        }
    sqlite3_reset(s);
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Every record into the empty index, inside the rebuild's transaction.
int SqliteDriver::fillTextIndex(OpenFile& f, const std::function<void(std::uint64_t)>& indexed) {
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
        if (indexed && records > 0 && records % 100 == 0) indexed(records);
        ++records;
        int r = sqlite3_step(s);
        if (r == SQLITE_DONE) break;
        if (r != SQLITE_ROW) {
            rc = r;
            break;
        }
        const sqlite3_int64 recno = sqlite3_column_int64(s, 0);
        for (std::size_t p = 0; rc == SQLITE_OK && p < parts; ++p) {
            if (!textindex::searched(d, p)) continue;
            const int c = static_cast<int>(p) + 1;
            const unsigned char* t = sqlite3_column_text(s, c);
            doc.clear();
            textindex::appendDocument(
                std::string_view(t ? reinterpret_cast<const char*>(t) : "",
                                 static_cast<std::size_t>(sqlite3_column_bytes(s, c))),
                doc);
            if (doc.empty()) continue;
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
        std::string q = "SELECT recno, label, value FROM " + ident(f.alias) + "." + kDetailsTable +
                        " ORDER BY recno, line";
        rc = sqlite3_prepare_v2(db_, q.c_str(), -1, &s, nullptr);
        std::vector<DetailLine> lines;
        sqlite3_int64 of = 0;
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
            const sqlite3_int64 recno = sqlite3_column_int64(s, 0);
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
    if (!f.search) return true;
    std::vector<std::string>& docs = f.search->docs;
    docs.resize(row.stored.size() + 1);
    for (std::size_t p = 0; p < row.stored.size(); ++p) {
        docs[p].clear();
        if (textindex::searched(d, p)) textindex::appendDocument(row.stored[p], docs[p]);
    }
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
    textindex::appendDocument(detailsText(lines), docs.back());
    return textindex::holdsAll(docs, f.search->words);
}

// Looks for the records of the search's words in the index. When one word's
// rows are few, the records they belong to that hold every word are listed;
// otherwise the steps read the records and keep those that hold the words.
Status SqliteDriver::findMatches(OpenFile& f) {
    const FileDecl& d = *f.decl;
    SearchState& st = *f.search;
    st.listed = false;
    st.stale = false;
    st.matches.clear();
    st.ordered.clear();
    st.orderKey = -2;
    const sqlite3_int64 slots = textindex::slots(d);
    bool any = false;
    std::vector<sqlite3_int64> best;
    int rc;
    // A search inside a transaction sees the transaction's own writes.
    if (inTxn_ && !indexWrites_.empty()) {
        if ((rc = writeIndexRows()) != SQLITE_OK) return sqlFail(d, rc);
        indexWrites_.clear();
    }
    sqlite3_stmt* q = stmt("SELECT rowid FROM " + ident(f.alias) + "." + textindex::kTable +
                               " WHERE " + textindex::kTable + " MATCH ?1 LIMIT ?2",
                           rc);
    if (!q) return sqlFail(d, rc);
    for (const auto& w : st.words) {
        if (!textindex::indexed(w)) continue;
        const std::string expr = textindex::matchExpression(w);
        sqlite3_bind_text(q, 1, expr.data(), static_cast<int>(expr.size()), SQLITE_STATIC);
        sqlite3_bind_int(q, 2, kListedRows + 1);
        std::vector<sqlite3_int64> recs;
        int rows = 0;
        while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
            ++rows;
            const sqlite3_int64 r = sqlite3_column_int64(q, 0) / slots;
            if (recs.empty() || recs.back() != r) recs.push_back(r);
        }
        sqlite3_reset(q);
        if (rc != SQLITE_DONE) return sqlFail(d, rc);
        if (rows > kListedRows) continue;  // many: not listed by this word
        std::sort(recs.begin(), recs.end());
        recs.erase(std::unique(recs.begin(), recs.end()), recs.end());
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
    if (!any) return setError(0);
    sqlite3_stmt* s = stmt("SELECT recno, '', " + f.fieldList + " FROM " + ident(f.alias) +
                               ".records WHERE recno = ?1",
                           rc);
    if (!s) return sqlFail(d, rc);
    Row row;
    for (sqlite3_int64 r : best) {
        sqlite3_bind_int64(s, 1, r);
        rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            readRow(s, d, 2, row);
            if (rowMatches(f, row)) st.matches.push_back(r);
        }
        sqlite3_reset(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return sqlFail(d, rc);
    }
    st.listed = true;
    return setError(0);
}

// A step through the listed matches, in the order of the cursor's key.
Status SqliteDriver::searchStep(OpenFile& f, bool forward) {
    const FileDecl& d = *f.decl;
    SearchState& st = *f.search;
    int rc;
    if (st.orderKey != f.keyIndex) {
        st.ordered.clear();
        if (f.keyIndex >= 0) {
            const std::string sk = ident("sk_" + unprefixed(d.keys[f.keyIndex].name));
            sqlite3_stmt* s =
                stmt("SELECT " + sk + " FROM " + ident(f.alias) + ".records WHERE recno = ?1", rc);
            if (!s) return sqlFail(d, rc);
            for (sqlite3_int64 r : st.matches) {
                sqlite3_bind_int64(s, 1, r);
                rc = sqlite3_step(s);
                if (rc == SQLITE_ROW) {
                    const void* b = sqlite3_column_blob(s, 0);
                    st.ordered.emplace_back(
                        std::string(b ? static_cast<const char*>(b) : "",
                                    static_cast<std::size_t>(sqlite3_column_bytes(s, 0))),
                        r);
                }
                sqlite3_reset(s);
                if (rc != SQLITE_ROW && rc != SQLITE_DONE) return sqlFail(d, rc);
            }
            std::sort(st.ordered.begin(), st.ordered.end());
        } else {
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
    for (; i >= 0 && i < static_cast<std::ptrdiff_t>(v.size()); i += forward ? 1 : -1) {
        sqlite3_bind_int64(s, 1, v[i].second);
        Status r = readOne(f, s);
        if (r.code == kRecordNotFound) continue;  // deleted since
        if (!r.ok()) return r;
        if (f.keyIndex >= 0) {
            f.currentSk = v[i].first;
            f.currentSkKey = f.keyIndex;
        }
        f.kind = CursorKind::Point;
        f.inclusive = false;
        f.sk = v[i].first;
        f.recno = v[i].second;
        return setError(0);
    }
    return fail(d, kEndOfFile, "End of File");
}

Status SqliteDriver::search(const FileDecl& d, std::string_view words) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    if (!d.search) return fail(d, kBadAccess, "The file has no search");
    std::vector<std::string> w = textindex::words(words);
    invalidate(*f);
    if (w.empty()) {
        f->search.reset();
        return setError(0);
    }
    f->search = std::make_unique<SearchState>();
    f->search->words = std::move(w);
    Status s = findMatches(*f);
    if (!s.ok()) f->search.reset();
    return s;
}

Driver::SearchCount SqliteDriver::searchCount(const FileDecl& d) {
    OpenFile* f;
    if (!needOpen(d, f).ok() || !f->search) return {records(d), true};
    if (f->search->stale && !findMatches(*f).ok()) return {};
    if (f->search->listed) return {static_cast<std::uint32_t>(f->search->matches.size()), true};
    // The records in their order, counted until there are enough.
    int rc;
    sqlite3_stmt* s = stmt("SELECT recno, '', " + f->fieldList + " FROM " + ident(f->alias) +
                               ".records WHERE recno > ?1 ORDER BY recno LIMIT 1024",
                           rc);
    if (!s) return (void)sqlFail(d, rc), SearchCount{};
    std::uint32_t n = 0;
    sqlite3_int64 after = 0;
    Row row;
    for (bool more = true; more;) {
        more = false;
        sqlite3_bind_int64(s, 1, after);
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            more = true;
            readRow(s, d, 2, row);
            after = row.recno;
            if (rowMatches(*f, row) && ++n > kCountedAtMost) break;
        }
        sqlite3_reset(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return (void)sqlFail(d, rc), SearchCount{};
        if (n > kCountedAtMost) return {kCountedAtMost, false};
    }
    (void)setError(0);
    return {n, true};
}

}  // namespace

std::unique_ptr<Driver> makeSqliteDriver() {
    return std::make_unique<SqliteDriver>();
}

Driver& defaultDriver() {
    static SqliteDriver driver;
    return driver;
}

}  // namespace rt
