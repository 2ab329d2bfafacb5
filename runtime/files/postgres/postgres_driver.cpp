/*
 * Keeps each declared record file as a table of a PostgreSQL schema, with text columns for fields
 * and memos, a byte column of sort keys for each key, and side tables for details and search text.
 * Most operations pass needOpen first; reads then fill the file's cursor in batches, and writes go
 * through writing, which joins the caller's transaction or makes its own. Inside a transaction,
 * writes whose rows need no answer wait in pending_ and travel ahead of the next statement, so
 * order is kept. What was sent is journaled, so that a deadlocked transaction can be run once
 * more.
 */
#include "runtime/files/postgres/postgres_driver.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "runtime/files/as_read.h"
#include "runtime/files/key_cursor.h"
#include "runtime/files/record_layout.h"
#include "runtime/files/record_text.h"
#include "runtime/files/share_lock.h"
#include "runtime/files/text_index.h"
#include "runtime/text/collation.h"
#include "runtime/text/fixed.h"

namespace rt {
namespace {

// How long a write outside a caller's transaction waits for another station's write lock.
// lockTables turns it into a lock timeout of 2 * 1000 = 2000 ms, and a retry of that write waits
// by the same number, as startJournal receives it too.
constexpr int kSingleWriteSeconds = 2;
constexpr const char* kConnectionLost = "server connection lost";

// A table or column name cannot be a statement parameter, so names are put into the SQL text
// through here, while the values of records and keys travel as $1, $2 and so on.
std::string ident(const std::string& id) {
    return quotedName(id);
}

// Folds only A to Z, whatever the station's locale, so that stations with different settings
// arrive at the same table name and the same lock names for one file. Other bytes stay as they
// are.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A parameter: text, or bytes (binary); a null pointer is SQL NULL.
struct Param {
    // The characters or raw bytes as sent. A sort key goes as raw bytes with `binary` set and
    // needs no escaping; a number goes as decimal text, which the server reads as the type the
    // statement gives that parameter.
    std::string value;
    bool binary = false;
};
Param text(std::string v) { return {std::move(v), false}; }
Param bytes(std::string v) { return {std::move(v), true}; }
Param number(long long v) { return {std::to_string(v), false}; }

// Answers of prepared statements are asked for in binary, where a bigint is eight bytes, highest
// first. Shifting them in one by one works whatever the byte order of this machine: six zero
// bytes, then 1 and 2, give 1 * 256 + 2 = 258. Any other length, such as the 0 of a NULL, gives 0,
// so this reads bigint columns and not integer or smallint ones.
long long int8At(const PGresult* r, int row, int col) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(PQgetvalue(r, row, col));
    if (PQgetlength(r, row, col) != 8) return 0;
    unsigned long long v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return static_cast<long long>(v);
}
// The view points into the result's own memory and is good only until that result is cleared; copy
// it to keep it longer. A NULL comes back as an empty view, so code that must tell the two apart
// asks PQgetisnull.
std::string_view valueAt(const PGresult* r, int row, int col) {
    return {PQgetvalue(r, row, col), static_cast<std::size_t>(PQgetlength(r, row, col))};
}

// Sole owner of a libpq result. It can be moved but not copied, because two owners would clear the
// same result twice. A null result means libpq had none to give: it counts as a failure with an
// empty state and message.
struct Result {
    PGresult* r = nullptr;
    Result() = default;
    explicit Result(PGresult* p) : r(p) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    Result(Result&& o) noexcept : r(o.r) { o.r = nullptr; }
    Result& operator=(Result&& o) noexcept {
        if (this != &o) {
            if (r) PQclear(r);
            r = o.r;
            o.r = nullptr;
        }
        return *this;
    }
    ~Result() {
        if (r) PQclear(r);
    }
    // Only a finished command or a set of rows counts as success. Everything else is a failure,
    // including the status libpq gives to statements that were skipped behind a failed one in a
    // pipeline.
    bool ok() const {
        const ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }
    int rows() const { return r ? PQntuples(r) : 0; }
    std::string state() const {
        const char* s = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        return s ? s : "";
    }
    std::string message() const {
        const char* s = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        return s ? s : "";
    }
};

using Row = StoredRow;

// An open table: the record as read (as_read.h), the cursor (key_cursor.h),
// the search.
struct OpenFile : RecordAsRead, KeyCursor {
    // The declaration this entry was opened with. Its address is also the key in files_, so
    // callers must pass the same FileDecl object each time, not a copy of it.
    const FileDecl* decl = nullptr;
    // Chosen by validate from the collation recorded for the table, and used for each sort key
    // formed for this file, so that new keys compare with the stored ones.
    const Collator* collator = nullptr;
    std::string table, detailsTable;  // quoted, with the schema
    std::string tableName;            // as stored: the file's name in lower case
    // `exclusive` decides which advisory lock was taken and so which unlock call must give it
    // back. `repairOnly` marks a file whose keys cannot be used: needOpen refuses it, while build
    // and close still work, and a finished build clears it.
    bool exclusive = false, repairOnly = false;
    std::string fieldList;  // "F1","F2",...,"M1"
    // The last batch read inside a transaction that holds the file for
    // writing, by record number: no other station can change those records
    // until it ends, so a read of one by its number is answered from here,
    // once, unless this station wrote it meanwhile.
    std::map<long long, Row> held;
    std::string searchTable;           // quoted, with the schema
    std::vector<std::string> words;    // the search, folded; none: every record
};

// One connection serves all open files, which is what lets one server transaction cover several of
// them. The object keeps a single set of transaction and journal state, so one transaction can be
// active at a time.
class PostgresDriver final : public Driver {
  public:
    PostgresDriver(std::string conninfo, std::string schema)
        : conninfo_(std::move(conninfo)), schema_(std::move(schema)) {}
    ~PostgresDriver() override {
        if (conn_) PQfinish(conn_);
    }

    Status open(const FileDecl& d, int mode) override;
    Status create(const FileDecl& d) override;
    Status close(const FileDecl& d) override;
    Status build(const FileDecl& d) override { return build(d, {}); }
    Status build(const FileDecl& d, const BuildProgress& progress) override;
    // The server keeps its own pages and reports damage where it reads
    // them; there is no file here to look through.
    Status check(const FileDecl& d) override {
        // Being open for normal use is all that is asked, so a file open only for rebuilding fails
        // here with the invalid key file code.
        OpenFile* f;
        return needOpen(d, f);
    }
    bool isOpen(const FileDecl& d) const override { return files_.count(&d) != 0; }
    std::string name(const FileDecl& d) const override { return d.name; }
    std::string path(const FileDecl& d) const override {
        return maskedDataSet(conninfo_) + " " + schema_ + "." + lower(d.name);
    }
    std::vector<std::string> dataSetPaths(std::span<const FileDecl* const>) const override {
        return {};  // nothing of the data set lies in a folder of this machine
    }
    std::uint32_t records(const FileDecl& d) override;
    bool hasRecords(const FileDecl& d) override;
    Status get(const FileDecl& d, const KeyDecl& key) override;
    Status holdsKeys(const FileDecl& d, const KeyDecl& key, std::size_t count,
                     const std::function<void(std::size_t)>& fill,
                     std::vector<bool>& held) override;
    Status getByPointer(const FileDecl& d, std::uint32_t recordNumber) override;
    // 0 stands for no record: either the file is not open or nothing is current. The table's
    // identity column starts its numbers at 1.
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
        // Only noted here. Rows already read ahead are used up first, each counting the hint down,
        // and the next batch asks for what is left of it.
        it->second->hint(records);
    }
    Status add(const FileDecl& d) override;
    Status put(const FileDecl& d) override;
    Status remove(const FileDecl& d) override;
    Status readDetails(const FileDecl& d) override;
    std::string position(const FileDecl& d) const override;
    std::string position(const FileDecl& d, const KeyDecl& key) const override;
    ReadMark markRead(const FileDecl& d) const override;
    void restoreRead(const FileDecl& d, const ReadMark& mark) override;
    bool duplicate(const FileDecl& d, const KeyDecl& key) override;
    std::string sortKey(const FileDecl& d, const KeyDecl& key) const override;
    void endOfRange(const FileDecl& d) override;
    bool othersMayWrite(const FileDecl& d) const override { return files_.count(&d) != 0; }
    std::uint64_t changeCount() override;
    // The server's notifications make this socket readable, so a caller can wait on it and then
    // call changeCount. A new connection has another socket, so the number should be asked for
    // again rather than kept; -1 means there is no connection.
    int changeDescriptor() override { return conn_ ? PQsocket(conn_) : -1; }
    Status changedSinceRead(const FileDecl& d, std::vector<std::size_t>& fields) override;
    std::vector<LongText> longerThanField(const FileDecl& d) const override;
    Status search(const FileDecl& d, std::string_view words) override;
    SearchCount searchCount(const FileDecl& d) override;
    Status begin(std::span<const FileDecl* const> files, int seconds) override;
    Status commit() override;
    Status rollback() override;
    bool inTransaction() const override { return inTxn_; }
    // The statements sent to the server so far: its round trips.
    std::uint64_t readWork() const override { return statements_; }

    std::string connectProblem();

  private:
    Status fail(const FileDecl& d, int code, const std::string& text) {
        return setError(code, text, name(d));
    }
    Status needOpen(const FileDecl& d, OpenFile*& f);
    Status connect();
    // Runs `sql` (prepared once) with its parameters; results in binary.
    Result run(const std::string& sql, const std::vector<Param>& params = {});
    Result plain(const std::string& sql);
    Result send(const std::string& sql, const std::vector<Param>& params, const std::string** key);
    // Sends SQL text that may hold several statements separated by semicolons, which a prepared
    // statement cannot. Waiting writes go first, to keep the order; if one of them fails, its
    // failure is the answer and `sql` is not sent. Values come back as text here, so int8At does
    // not fit these answers.
    Result sendPlain(const std::string& sql) {
        if (!pending_.empty())
            if (Result f = pipeline(nullptr, nullptr); !f.ok()) return f;
        ++statements_;
        return Result(PQexec(conn_, sql.c_str()));
    }
    // The name of the prepared statement of `sql`, prepared now if need be;
    // null when it cannot be (the failure in `failure`).
    const std::string* prepare(const std::string& sql, std::size_t params, Result& failure);
    // Writes inside a transaction whose answer is only whether they wrote
    // what they should are sent with the next statement, in one round trip
    // (libpq's pipeline mode). One that failed or wrote another number of
    // rows than `expect` (-1: any) fails the transaction: every operation
    // after it, and the commit.
    // A run of writes of one form goes as one statement over arrays of
    // their parameters (`many`, its parameters of the SQL types `types`);
    // a change of a record already in the run starts another.
    struct Deferred {
        std::string sql;
        std::vector<Param> params;
        long expect = -1;
        const FileDecl* file = nullptr;
        std::string many;
        std::vector<const char*> types;
        // Index of the parameter that holds the record number, or -1 when a run need not watch for
        // repeats. Updates set it: an UPDATE joined with two array rows for one record would apply
        // only one of them, so a second change of the same record must begin a new statement.
        int recnoParam = -1;
    };
    void defer(std::string sql, std::vector<Param> params, long expect, const FileDecl* file,
               std::string many = {}, std::vector<const char*> types = {}, int recnoParam = -1);
    static std::vector<Deferred> merged(std::vector<Deferred> writes);
    // Sends the deferred writes, then `sql` when given: `sql`'s answer, or
    // the first failure of the writes.
    Result pipeline(const std::string* sql, const std::vector<Param>* params);
    // A record number for a record added inside a transaction, taken from
    // the table's sequence in blocks: 0 when none can be had.
    long long takeRecno(OpenFile& f);
    // Decides whether an insert may be deferred: with a unique key the server can refuse it, and
    // the caller has to hear that from add itself rather than from a later call.
    static bool hasUniqueKey(const FileDecl& d) {
        for (const auto& k : d.keys)
            if (k.unique()) return true;
        return false;
    }
    // The statements of the server transaction are kept as they are sent,
    // with a digest of what each answered, so that a transaction the server
    // ends for a deadlock or a serialization failure runs once more: every
    // statement again, each of which must answer as it did, then the one
    // that failed. An answer that differs (another station wrote meanwhile)
    // ends the retry, and the failure is shown.
    struct Sent {
        // Points at a key of prepared_ or an element of replaySql_. Both containers keep their
        // nodes in place as they grow, so the pointer holds, but the journal must be dropped
        // before prepared_ is cleared.
        const std::string* sql = nullptr;  // a prepared statement's text
        std::string plainSql;              // or one sent as text
        std::vector<Param> params;
        std::uint64_t digest = 0;
    };
    void startJournal(std::vector<const FileDecl*> files, int seconds);
    void endJournal();
    void keep(const std::string* sql, const std::string& plainSql, const std::vector<Param>& params,
              const Result& r);
    bool retryTransaction();
    Status serverFail(const FileDecl* d, const Result& r);
    void lostConnection();
    // The advisory lock of a table: keys of the schema and of the table.
    std::vector<Param> lockKey(const std::string& tableName, const char* use) const {
        // `use` keeps two separate locks for one table: "open" is held for as long as the file is
        // open, "write" only for a transaction. The schema is part of the key, so equally named
        // tables of two schemas are told apart.
        return {text(schema_ + ":" + use), text(tableName)};
    }
    // A single write outside a transaction runs in one of its own.
    template <class Body>
    Status writing(OpenFile& f, Body body);
    Status lockTables(const std::vector<const FileDecl*>& files, int seconds);
    Status validate(OpenFile& f, bool& keysInvalid);
    std::string unkeyedSql(const OpenFile& f) const;
    Result recordFolding(const FileDecl& d, const std::string& tableName);
    bool unkeyed(const OpenFile& f, const PGresult* r) const;
    std::string schemaSql(const FileDecl& d, const std::string& tableName) const;
    std::string indexSql(const FileDecl& d, const std::string& tableName) const;
    void readRow(const PGresult* r, int row, const FileDecl& d, Row& out) const;
    Status readOne(OpenFile& f, Result r);
    Status step(const FileDecl& d, bool forward);
    Status setAt(const FileDecl& d, const KeyDecl& key, std::uint32_t rn, bool withRecno);
    void pointAtCurrent(OpenFile& f);
    // Drops the rows read ahead but leaves the cursor's point where it is, so the next step asks
    // the server again from the same place. The rows in `held` are not touched.
    void invalidate(OpenFile& f) {
        f.dropAhead();
    }
    std::string formKey(const OpenFile& f, const KeyDecl& k, const char* rec,
                        bool positioning) const {
        return formSortKey(*f.collator, *f.decl, k, rec, positioning);
    }
    Status addRecord(OpenFile& f);
    Status putRecord(OpenFile& f);
    Status noRowWritten(OpenFile& f);
    Status storedDetails(OpenFile& f, std::vector<DetailLine>& lines);
    Status storeDetails(OpenFile& f, bool fresh = false);
    // The search: one row a record of its searched text, folded as the files
    // fold it, under a trigram index (pg_trgm).
    std::string searchSql(const std::string& tableName) const;
    // Inside a transaction the search rows of the records it wrote are made
    // at its commit (or when many are waiting), a few hundred in three
    // round trips; a single write makes its record's row at once.
    Status reindex(OpenFile& f, long long recno);
    Status reindexNow(OpenFile& f, std::vector<long long> recnos);
    Status flushIndex();
    std::string searchFilter(const OpenFile& f, std::vector<Param>& ps) const;

    std::string conninfo_, schema_;
    PGconn* conn_ = nullptr;
    std::map<const FileDecl*, std::unique_ptr<OpenFile>> files_;
    // Statement names belong to one server session, so the map is emptied when the connection is
    // lost or replaced.
    std::map<std::string, std::string> prepared_;  // SQL -> statement name
    // Set only between begin and its commit or rollback. The short transaction that writing opens
    // for a single write leaves it false, and this is how the write methods know whether they may
    // defer.
    bool inTxn_ = false;
    bool written_ = false;  // the transaction wrote: it notifies at commit
    std::uint64_t changes_ = 0;
    std::string channel_;
    std::uint64_t statements_ = 0;  // sent to the server, each a round trip
    // `journaling_` has statements kept as they go. `replaying_` stops a retry from journaling or
    // retrying its own statements. `retried_` allows one retry for a transaction, and
    // `journalLost_` says the journal was given up, so no retry is possible.
    bool journaling_ = false, replaying_ = false, retried_ = false, journalLost_ = false;
    std::vector<Sent> journal_;
    std::set<std::string> replaySql_;  // statements only a retry sends
    std::size_t journalBytes_ = 0;
    std::vector<const FileDecl*> txnFiles_;
    int txnSeconds_ = 0;
    std::vector<Deferred> pending_;
    // Raised when a deferred write touched another number of rows than expected. The server sees
    // no error in that, so this flag alone makes needOpen and commit refuse until the transaction
    // is ended.
    bool txnFailed_ = false;
    Status txnFailure_;
    // Records whose search rows are still to be made. The key is the address of the open file, so
    // close has to take its entry out before the file's object is destroyed.
    std::map<OpenFile*, std::vector<long long>> toIndex_;
    // Reserved record numbers of each file for the transaction's adds.
    struct Reserved {
        std::vector<long long> numbers;
        // `next` is the first number not used yet, and `block` how many the next request asks for.
        std::size_t next = 0, block = 16;
    };
    std::map<OpenFile*, Reserved> reserved_;
    // Forgets what belonged to one transaction. It sends nothing and leaves inTxn_, written_ and
    // the journal to the caller. The writes in pending_ are dropped unsent, so commit must have
    // sent them before it comes here.
    void endTransaction() {
        for (auto& [decl, f] : files_) f->held.clear();
        pending_.clear();
        toIndex_.clear();
        reserved_.clear();
        txnFailed_ = false;
    }
};

constexpr std::size_t kMaxPending = 256;
constexpr std::size_t kIndexBatch = 512;
constexpr std::size_t kIndexWaiting = 4096;

// An array parameter in text form: {1,2,3}, or {"a","b"} with quotes and
// backslashes escaped.
std::string numberArray(const std::vector<long long>& v, std::size_t from, std::size_t n) {
    std::string out = "{";
    for (std::size_t i = from; i < from + n; ++i) out += (i > from ? "," : "") + std::to_string(v[i]);
    return out + "}";
}
// Each element is quoted, so commas, braces, an empty text and the word NULL are taken literally.
// The text a"b becomes "a\"b" between the braces.
std::string textArray(const std::vector<std::string>& v) {
    std::string out = "{";
    for (std::size_t i = 0; i < v.size(); ++i) {
        out += i ? ",\"" : "\"";
        for (char c : v[i]) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

// A transaction that sent more than this is not kept for a retry.
constexpr std::size_t kJournalBytes = 8 << 20;

// The two SQL states for a detected deadlock and a serialization failure. In both the server has
// given up the transaction through no fault of its statements, so the same work may pass the
// second time. A lock timeout is not among them: that wait has been spent already.
bool retryable(const Result& r) {
    const std::string state = r.state();
    return state == "40P01" || state == "40001";
}

// Hashes what a statement answered: status, error state, rows written and all values. After each
// value a byte 0xff is mixed in, so that "ab","c" and "a","bc" give different digests. A failed
// statement has a digest too, so a replay must fail at the same place in the same way. No result
// at all gives 0.
std::uint64_t digest(const Result& r) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::string_view v) {
        for (unsigned char c : v) h = (h ^ c) * 1099511628211ull;
        h = (h ^ 0xff) * 1099511628211ull;
    };
    if (!r.r) return 0;
    mix(std::to_string(PQresultStatus(r.r)));
    mix(r.state());
    mix(PQcmdTuples(r.r));
    for (int i = 0; i < PQntuples(r.r); ++i)
        for (int c = 0; c < PQnfields(r.r); ++c) {
            // A NULL is mixed in as a marker that begins with a zero byte, which no PostgreSQL
            // text can hold, so it differs from an empty text and from the word null.
            mix(PQgetisnull(r.r, i, c) ? std::string_view("\0null", 5) : valueAt(r.r, i, c));
        }
    return h;
}

// ---------------------------------------------------------------- connection

Status PostgresDriver::connect() {
    // The status is what libpq last saw on the socket and costs no round trip. A connection that
    // has just died still looks good here and is found out by the next statement, whose failure
    // goes to serverFail.
    if (conn_ && PQstatus(conn_) == CONNECTION_OK) return setError(0);
    if (conn_) {
        PQfinish(conn_);
        conn_ = nullptr;
        // The journal goes before the prepared statements, since its entries point at the texts
        // that are the keys of prepared_.
        endJournal();
        prepared_.clear();
    }
    // A server that does not answer is given up after 5 seconds, and a dead
    // network is noticed within about 15 seconds, not the kernel's hours.
    const char* keys[] = {"dbname", "connect_timeout", "keepalives", "keepalives_idle",
                          "keepalives_interval", "keepalives_count", "tcp_user_timeout",
                          "application_name", nullptr};
    // The connection string goes in as dbname and is expanded by the last argument of the connect
    // call. libpq lets later entries win, so the settings after it override the same ones in the
    // string. A silent connection is probed after 5 seconds and then 3 times at 2 seconds, about
    // 11 in all; data sent but not acknowledged is given 15000 ms.
    const char* values[] = {conninfo_.c_str(), "5", "1", "5", "2", "3", "15000", "kembatin", nullptr};
    conn_ = PQconnectdbParams(keys, values, 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        // The message belongs to the connection and has to be copied before PQfinish frees it.
        // libpq returns no connection object only when memory runs out. Line breaks become blanks,
        // so that the text fits on one line.
        std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        for (char& c : why)
            if (c == '\n' || c == '\t') c = ' ';
        if (conn_) PQfinish(conn_);
        conn_ = nullptr;
        return setError(kIoError, "cannot reach the server: " + why);
    }
    // The server's notices are not for the screen: what matters comes back
    // as the status of the operation.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    // Sends stay blocking, which pipeline relies on: it hands over all its statements before it
    // reads any answer.
    PQsetnonblocking(conn_, 0);
    plain("SET client_min_messages = warning");
    // Strings are passed to the server and taken from it as UTF-8; a database kept in another
    // encoding converts them at its end.
    plain("SET client_encoding = 'UTF8'");
    // One channel for each schema, carrying the notices that writing and commit send. LISTEN ends
    // with the session, so each new connection has to ask again. The name holds a colon and must
    // be quoted in LISTEN, while pg_notify takes it as a plain value.
    channel_ = "kembatin:" + schema_;
    plain("LISTEN " + ident(channel_));
    // A new connection after a lost one holds the open files' locks again.
    for (auto& [decl, f] : files_) {
        // Rows read ahead came over the old connection, and other stations may have written since.
        invalidate(*f);
        (void)run(f->exclusive ? "SELECT pg_try_advisory_lock(hashtext($1), hashtext($2))"
                               : "SELECT pg_try_advisory_lock_shared(hashtext($1), hashtext($2))",
                  lockKey(f->tableName, "open"));
    }
    return setError(0);
}

std::string PostgresDriver::connectProblem() {
    Status s = connect();
    return s.ok() ? std::string() : s.text;
}

// The server ends the transaction and frees the locks with the session, so there is nothing to
// roll back: only the state on this side is cleared. The dead connection object stays until
// connect replaces it.
void PostgresDriver::lostConnection() {
    inTxn_ = false;
    written_ = false;
    endJournal();
    endTransaction();
    prepared_.clear();
}

// Sends a prepared statement and, while a journal is kept, notes its answer. After a deadlock the
// earlier statements are replayed and then this one is sent again; if the replay does not match,
// the first failure stays the answer. The journal gets the final answer, good or bad.
Result PostgresDriver::run(const std::string& sql, const std::vector<Param>& params) {
    const std::string* key = nullptr;
    Result r = send(sql, params, &key);
    if (!journaling_ || replaying_) return r;
    if (retryable(r) && retryTransaction()) r = send(sql, params, &key);
    if (journaling_) keep(key, {}, params, r);
    return r;
}

// Does for SQL text what run does for prepared statements, and the journal keeps the text itself
// instead of a pointer.
Result PostgresDriver::plain(const std::string& sql) {
    Result r = sendPlain(sql);
    if (!journaling_ || replaying_) return r;
    if (retryable(r) && retryTransaction()) r = sendPlain(sql);
    if (journaling_) keep(nullptr, sql, {}, r);
    return r;
}

// Call it after BEGIN and the table locks: retryTransaction repeats those two itself from `files`
// and `seconds`, so in the journal they would run twice.
void PostgresDriver::startJournal(std::vector<const FileDecl*> files, int seconds) {
    journal_.clear();
    journalBytes_ = 0;
    journaling_ = true;
    retried_ = journalLost_ = false;
    txnFiles_ = std::move(files);
    txnSeconds_ = seconds;
}

void PostgresDriver::endJournal() {
    journaling_ = false;
    // Swapping with an empty vector gives the memory back, which clear would hold on to, and a
    // long transaction's journal can be megabytes.
    std::vector<Sent>().swap(journal_);
    journalBytes_ = 0;
}

void PostgresDriver::keep(const std::string* sql, const std::string& plainSql,
                          const std::vector<Param>& params, const Result& r) {
    if (journalLost_) return;
    std::size_t bytes = sizeof(Sent) + plainSql.size();
    for (const Param& p : params) bytes += sizeof(Param) + p.value.size();
    journalBytes_ += bytes;
    // A statement without a prepared text or plain text, such as one that could not be prepared,
    // cannot be sent again. A journal with a gap is of no use, so then, as when it grows too
    // large, all of it is thrown away and the transaction goes on without the chance of a retry.
    if (journalBytes_ > kJournalBytes || (!sql && plainSql.empty())) {
        journalLost_ = true;
        std::vector<Sent>().swap(journal_);
        return;
    }
    journal_.push_back({sql, plainSql, params, digest(r)});
}

// Rolls back, begins again, takes the same locks and replays the journal. It stops at the first
// answer whose digest differs, since values the program has already acted on would then be out of
// date. On false the new server transaction may be half done, and the caller's rollback has to end
// it.
bool PostgresDriver::retryTransaction() {
    if (retried_ || journalLost_ || !conn_ || PQstatus(conn_) != CONNECTION_OK) return false;
    retried_ = true;
    replaying_ = true;
    // sendPlain sends waiting writes first, and none of them may go out ahead of the ROLLBACK.
    pending_.clear();
    bool same = sendPlain("ROLLBACK").ok() && sendPlain("BEGIN").ok() &&
                lockTables(txnFiles_, txnSeconds_).ok();
    for (std::size_t i = 0; same && i < journal_.size(); ++i) {
        const Sent& s = journal_[i];
        const std::string* key = nullptr;
        Result r = s.sql ? send(*s.sql, s.params, &key) : sendPlain(s.plainSql);
        same = digest(r) == s.digest;
    }
    replaying_ = false;
    return same;
}

const std::string* PostgresDriver::prepare(const std::string& sql, std::size_t params, Result& failure) {
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
        // Statements are added one at a time and dropped all together, so the count gives a free
        // name: the third is "k3". A failed prepare adds nothing, and its name is used for the
        // next try. The parameter types are left to the server to work out from the SQL.
        std::string stmtName = "k" + std::to_string(prepared_.size() + 1);
        ++statements_;
        Result p(PQprepare(conn_, stmtName.c_str(), sql.c_str(), static_cast<int>(params), nullptr));
        if (!p.ok()) {
            failure = std::move(p);
            return nullptr;
        }
        it = prepared_.emplace(sql, stmtName).first;
    }
    return &it->second;
}

void PostgresDriver::defer(std::string sql, std::vector<Param> params, long expect, const FileDecl* file,
                           std::string many, std::vector<const char*> types, int recnoParam) {
    pending_.push_back({std::move(sql), std::move(params), expect, file, std::move(many), std::move(types),
                        recnoParam});
    // A full queue is sent at once, so a long transaction does not pile up writes. The answer is
    // not needed here: after a server error the transaction refuses statements until it is rolled
    // back, and a wrong row count is remembered in txnFailed_.
    if (pending_.size() >= kMaxPending) (void)pipeline(nullptr, nullptr);
}

// Joins only neighbours whose `many` text is equal, so writes of different forms keep their order.
// Three inserts of one form, each expecting 1 row, become one statement that expects 3. A write
// that stands alone keeps its plain form.
std::vector<PostgresDriver::Deferred> PostgresDriver::merged(std::vector<Deferred> writes) {
    std::vector<Deferred> out;
    static const char* hex = "0123456789abcdef";
    for (std::size_t i = 0; i < writes.size();) {
        std::size_t j = i + 1;
        if (!writes[i].many.empty()) {
            std::set<std::string> records;
            const int rp = writes[i].recnoParam;
            if (rp >= 0) records.insert(writes[i].params[static_cast<std::size_t>(rp)].value);
            // The insert into `records` reports whether the number was new. A repeated record
            // number ends the run here, and the outer loop starts the next run at that write.
            while (j < writes.size() && writes[j].many == writes[i].many &&
                   (rp < 0 || records.insert(writes[j].params[static_cast<std::size_t>(rp)].value).second))
                ++j;
        }
        if (j == i + 1) {
            out.push_back(std::move(writes[i]));
            i = j;
            continue;
        }
        Deferred m;
        m.sql = writes[i].many;
        m.file = writes[i].file;
        m.expect = 0;
        const std::vector<const char*>& types = writes[i].types;
        for (std::size_t k = 0; k < types.size(); ++k) {
            // Numbers go bare into the array text; all other types are quoted.
            const bool quoted = std::strcmp(types[k], "bigint") != 0 && std::strcmp(types[k], "integer") != 0;
            const bool bytea = std::strcmp(types[k], "bytea") == 0;
            std::string a = "{";
            for (std::size_t w = i; w < j; ++w) {
                const Param& p = writes[w].params[k];
                if (w > i) a += ',';
                if (!quoted) {
                    a += p.value;
                    continue;
                }
                a += '"';
                if (bytea) {
                    // The array parser removes one of the two backslashes, and the bytea parser
                    // then sees \x and the hex digits. The bytes 0A and FF are written as
                    // "\\x0aff".
                    a += "\\\\x";
                    for (unsigned char c : p.value) {
                        a += hex[c >> 4];
                        a += hex[c & 15];
                    }
                } else {
                    for (char c : p.value) {
                        if (c == '"' || c == '\\') a += '\\';
                        a += c;
                    }
                }
                a += '"';
            }
            // One array for each parameter of the form, holding that parameter of all writes in
            // the run in the same order, so that unnest puts the rows together again.
            m.params.push_back(text(a + "}"));
        }
        // The sum holds only for writes that expect an exact number, so a write given a `many`
        // form must not pass -1. With three updates joined, an answer of 2 rows means one record
        // no longer matched.
        for (std::size_t w = i; w < j; ++w) m.expect += writes[w].expect;
        out.push_back(std::move(m));
        i = j;
    }
    return out;
}

// Needs something to send: either writes are waiting or `sql` is given. The queue is emptied into
// `batch` first, because a retry below sends statements itself and must not find the same writes
// waiting again. Items point into `batch`, which therefore stays unchanged until the end.
Result PostgresDriver::pipeline(const std::string* sql, const std::vector<Param>* params) {
    std::vector<Deferred> batch;
    batch.swap(pending_);
    batch = merged(std::move(batch));
    struct Item {
        const std::string* text;
        const std::vector<Param>* params;
        const std::string* name;
    };
    std::vector<Item> items;
    for (const Deferred& d : batch) items.push_back({&d.sql, &d.params, nullptr});
    if (sql) items.push_back({sql, params, nullptr});
    // Everything is prepared before pipeline mode begins, as libpq does not allow its blocking
    // calls such as PQprepare in that mode. If one cannot be prepared, none of the batch has been
    // sent.
    for (Item& it : items) {
        Result failure;
        it.name = prepare(*it.text, it.params->size(), failure);
        if (!it.name) return failure;
    }
    // Collects pointers into the parameters, which must outlive the send. libpq uses the lengths
    // for binary values only and reads text up to its closing zero, which std::string provides.
    auto argsOf = [](const std::vector<Param>& ps, std::vector<const char*>& values, std::vector<int>& lengths,
                     std::vector<int>& formats) {
        values.clear();
        lengths.clear();
        formats.clear();
        for (const Param& p : ps) {
            values.push_back(p.value.data());
            lengths.push_back(static_cast<int>(p.value.size()));
            formats.push_back(p.binary ? 1 : 0);
        }
    };
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    std::vector<Result> results(items.size());
    if (PQenterPipelineMode(conn_) == 1) {
        bool sent = true;
        for (const Item& it : items) {
            argsOf(*it.params, values, lengths, formats);
            sent = sent && PQsendQueryPrepared(conn_, it.name->c_str(), static_cast<int>(values.size()),
                                               values.data(), lengths.data(), formats.data(), 1) == 1;
        }
        sent = sent && PQpipelineSync(conn_) == 1;
        ++statements_;
        // Each statement's answer is followed by a null, which the second PQgetResult takes. After
        // an error the server skips the rest up to the sync point, so the first result that is not
        // ok tells the real cause and the ones behind it merely say they were skipped.
        for (std::size_t i = 0; sent && i < items.size(); ++i) {
            results[i] = Result(PQgetResult(conn_));
            if (!results[i].r) break;  // the connection is gone
            if (PGresult* end = PQgetResult(conn_)) PQclear(end);
        }
        // The sync point has an answer of its own. It must be taken, or libpq refuses to leave
        // pipeline mode.
        if (sent && results.back().r)
            if (PGresult* sync = PQgetResult(conn_)) PQclear(sync);
        (void)PQexitPipelineMode(conn_);
    } else {
        // When pipeline mode cannot be entered, the same statements go one at a time, each counted
        // as a round trip.
        for (std::size_t i = 0; i < items.size(); ++i) {
            argsOf(*items[i].params, values, lengths, formats);
            ++statements_;
            results[i] = Result(PQexecPrepared(conn_, items[i].name->c_str(), static_cast<int>(values.size()),
                                               values.data(), lengths.data(), formats.data(), 1));
        }
    }
    // The writes' answers, in order: kept for a retry, checked.
    auto check = [&](std::size_t i) {
        // False only when the statement itself failed. A wrong row count is noted in txnFailed_
        // and the batch goes on; only the first is kept, so that the message names the file where
        // it began.
        const Deferred& d = batch[i];
        if (!results[i].ok()) return false;
        if (d.expect >= 0 && std::to_string(d.expect) != PQcmdTuples(results[i].r) && !txnFailed_) {
            txnFailed_ = true;
            txnFailure_ = Status{kChangedByOther, cause::kChangedByStation, d.file ? name(*d.file) : ""};
        }
        // The journal gets the copy of the text in prepared_, since `d` is a local that is gone
        // when this method returns.
        if (journaling_ && !replaying_) keep(&prepared_.find(d.sql)->first, {}, d.params, results[i]);
        return true;
    };
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (check(i)) continue;
        // By now the writes before this one are in the journal, so a retry replays them and the
        // loop below sends this write and all behind it again. Any other failure is returned in
        // place of the answer to `sql`, and the caller treats it as its own.
        if (!retryable(results[i]) || !journaling_ || replaying_ || !retryTransaction())
            return std::move(results[i]);
        // Run again: the rest one by one.
        for (std::size_t j = i; j < items.size(); ++j) {
            argsOf(*items[j].params, values, lengths, formats);
            ++statements_;
            results[j] = Result(PQexecPrepared(conn_, items[j].name->c_str(), static_cast<int>(values.size()),
                                               values.data(), lengths.data(), formats.data(), 1));
            // The last item can be the caller's `sql`. It is not checked or kept here, because run
            // or plain does that with the returned answer.
            if (j < batch.size() && !check(j)) return std::move(results[j]);
        }
        break;
    }
    return std::move(results.back());
}

// Gives a number before the insert is sent, so that addRecord knows its record at once and need
// not wait for the server. Blocks grow from 16 to 1024: 100 adds take 16 + 32 + 64 = 112 numbers
// in three requests. Numbers left over are dropped with the transaction, which leaves gaps.
long long PostgresDriver::takeRecno(OpenFile& f) {
    Reserved& r = reserved_[&f];
    if (r.next == r.numbers.size()) {
        // Not kept for a retry: the numbers stay this station's whatever
        // becomes of the transaction.
        const std::string* key = nullptr;
        Result n = send("SELECT nextval(pg_get_serial_sequence($1, 'recno')) FROM generate_series(1, $2)",
                        {text(f.table), number(static_cast<long long>(r.block))}, &key);
        if (!n.ok() || n.rows() == 0) return 0;
        r.numbers.clear();
        r.next = 0;
        for (int i = 0; i < n.rows(); ++i) r.numbers.push_back(int8At(n.r, i, 0));
        r.block = std::min<std::size_t>(r.block * 2, 1024);
    }
    return r.numbers[r.next++];
}

Result PostgresDriver::send(const std::string& sql, const std::vector<Param>& params,
                            const std::string** key) {
    // An empty result counts as a failure, and serverFail then reports the connection as lost.
    if (!conn_) return Result();
    // The waiting writes and this statement share one round trip, the writes first. The answer may
    // thus be the failure of an earlier write. `key` stays null if the statement could not be
    // prepared, which makes keep give up the journal.
    if (!pending_.empty()) {
        Result r = pipeline(&sql, &params);
        if (auto it = prepared_.find(sql); it != prepared_.end()) *key = &it->first;
        return r;
    }
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
        Result failure;
        if (!prepare(sql, params.size(), failure)) return failure;
        it = prepared_.find(sql);
    }
    *key = &it->first;
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const Param& p : params) {
        values.push_back(p.value.data());
        lengths.push_back(static_cast<int>(p.value.size()));
        formats.push_back(p.binary ? 1 : 0);
    }
    ++statements_;
    return Result(PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(params.size()),
                                 values.data(), lengths.data(), formats.data(), 1));
}

// Turns a failed answer into one of the file error codes by its SQL state. The connection is
// looked at first: when it is gone there is no state to read, and the transaction's state on this
// side has to be cleared. For other states the server's own message is passed on.
Status PostgresDriver::serverFail(const FileDecl* d, const Result& r) {
    const std::string file = d ? name(*d) : std::string();
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        lostConnection();
        return setError(kIoError, kConnectionLost, file);
    }
    const std::string state = r.state();
    // A lock timeout, a serialization failure and a deadlock all mean another station was in the
    // way. The last two arrive here only when the retry was not possible or did not match.
    if (state == "55P03" || state == "40001" || state == "40P01")
        return setError(kLocked, cause::kLockedByStation, file);
    if (state == "23505") return setError(kDuplicateKey, "Creates Duplicate Key", file);
    if (state == "42501") return setError(kAccessDenied, "no right: " + r.message(), file);
    if (state == "42P01") return setError(kNoFile, "File Not Found", file);
    if (state == "53100") return setError(kIoError, cause::kDiskFull, file);
    const std::string m = r.message();
    return setError(kIoError, m.empty() ? std::string(kConnectionLost) : m, file);
}

// The gate before most operations, which restores a lost connection on the way. `f` may be used
// only when the result is ok, though it can be set on a failure as well. create, open, close and
// build do their own tests, since they deal with files that are not open or are open only for
// rebuilding.
Status PostgresDriver::needOpen(const FileDecl& d, OpenFile*& f) {
    auto it = files_.find(&d);
    if (it == files_.end()) return fail(d, kNotOpen, "File Not Open");
    f = it->second.get();
    if (f->repairOnly) return fail(d, kInvalidKeyFile, "Invalid Key File: open for rebuilding");
    if (Status s = connect(); !s.ok()) return fail(d, kIoError, kConnectionLost);
    if (inTxn_ && txnFailed_) return setError(txnFailure_.code, txnFailure_.text, txnFailure_.file);
    return setError(0);
}

// ---------------------------------------------------------------- the layout

std::string PostgresDriver::schemaSql(const FileDecl& d, const std::string& t) const {
    const std::string table = ident(schema_) + "." + ident(t);
    // BY DEFAULT lets an insert name its own record number. Deferred adds and the replay of an add
    // both do so, and GENERATED ALWAYS would refuse them.
    std::string sql = "CREATE TABLE " + table + "(recno bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
    for (const auto& c : recordColumns(d)) sql += ", " + ident(c.name) + " text NOT NULL DEFAULT ''";
    // Sort keys are bytes, which the server compares one by one, so the order comes from this
    // program's collator and not from the collation of the database.
    for (const auto& k : d.keys)
        sql += ", " + ident(sortKeyColumn(k)) + " bytea NOT NULL DEFAULT ''";
    sql += ");\n";
    // The cascade removes a record's lines with the record, so remove deletes from the main table
    // only. The line number keeps the order of the lines.
    if (d.details)
        sql += "CREATE TABLE " + ident(schema_) + "." + ident(t + "_details") + "(recno bigint NOT NULL REFERENCES " +
               table + "(recno) ON DELETE CASCADE, line integer NOT NULL, label text NOT NULL, value text NOT NULL, "
               "PRIMARY KEY (recno, line));\n";
    if (d.search) sql += searchSql(t);
    return sql + indexSql(d, t);
}

// A trigram index can serve a LIKE pattern that begins with %, which an ordinary index cannot. The
// table `t` must exist first, as the rows refer to it, and the primary key (recno, part) is what
// the upsert in reindexNow conflicts on.
std::string PostgresDriver::searchSql(const std::string& t) const {
    const std::string table = ident(schema_) + "." + ident(t);
    return "CREATE EXTENSION IF NOT EXISTS pg_trgm;\nCREATE TABLE IF NOT EXISTS " + ident(schema_) +
           "." + ident(t + "_search") + "(recno bigint NOT NULL REFERENCES " + table +
           "(recno) ON DELETE CASCADE, part smallint NOT NULL, folded text NOT NULL, PRIMARY KEY "
           "(recno, part));\n" +
           "CREATE INDEX IF NOT EXISTS " + ident("sx_" + t) + " ON " + ident(schema_) + "." +
           ident(t + "_search") + " USING gin (folded gin_trgm_ops);\n";
}

std::string PostgresDriver::indexSql(const FileDecl& d, const std::string& t) const {
    const std::string table = ident(schema_) + "." + ident(t);
    std::string sql;
    for (const auto& k : d.keys) {
        // The index holds the sort key and then the record number, the same order step asks for,
        // so a page is read straight from it and records with equal keys keep a fixed order.
        const std::string sk = ident(sortKeyColumn(k));
        sql += "CREATE INDEX " + ident(keyIndexName(k, t)) + " ON " + table + "(" + sk + ", recno);\n";
        // The first index cannot refuse a duplicate, because with the record number added each
        // pair is different. A unique key therefore gets a second index on the sort key alone.
        if (k.unique())
            sql += "CREATE UNIQUE INDEX " + ident(uniqueIndexName(k, t)) + " ON " + table + "(" + sk + ");\n";
    }
    return sql;
}

// Runs in one transaction, and the server undoes table definitions like any other change, so a
// failure at any step leaves no half-made file.
Status PostgresDriver::create(const FileDecl& d) {
    if (files_.count(&d)) return fail(d, kAlreadyOpen, "File Already Open");
    if (Status s = connect(); !s.ok()) return fail(d, s.code, s.text);
    const std::string t = lower(d.name);
    // No two stations make the layout at once.
    if (Result r = plain("BEGIN"); !r.ok()) return serverFail(&d, r);
    // The error is worked out from `r` before the rollback is sent, and that first failure is what
    // the caller gets.
    auto abandon = [&](const Result& r) {
        Status s = serverFail(&d, r);
        plain("ROLLBACK");
        return s;
    };
    // (The trigram extension is the database's: stations making the tables
    // of two schemas at once would both make it.)
    if (Result r = run("SELECT pg_advisory_xact_lock(hashtext($1), hashtext($2))",
                       {text(schema_ + ":layout"), text("")});
        !r.ok())
        return abandon(r);
    if (Result r = run("SELECT pg_advisory_xact_lock(hashtext($1), hashtext($2))",
                       {text("kembatin:extension"), text("")});
        !r.ok())
        return abandon(r);
    // Asked only after the layout lock is held; before it, another station could make the table
    // between the question and the answer.
    Result exists = run("SELECT 1 FROM pg_tables WHERE schemaname = $1 AND tablename = $2",
                        {text(schema_), text(t)});
    if (!exists.ok()) return abandon(exists);
    if (exists.rows() > 0) {
        plain("ROLLBACK");
        return fail(d, kFileExists, "File Already Exists");
    }
    const Collator& c = newFileCollator();
    std::string sql = "CREATE SCHEMA IF NOT EXISTS " + ident(schema_) + ";\n" +
                      "CREATE TABLE IF NOT EXISTS " + ident(schema_) + "." + kCollationTable +
                      "(file text PRIMARY KEY, locale text NOT NULL, version text NOT NULL);\n" +
                      schemaSql(d, t);
    if (Result r = plain(sql); !r.ok()) return abandon(r);
    // A row for this name may be left from a table dropped earlier, so it is overwritten and not
    // taken as an error.
    if (Result r = run("INSERT INTO " + ident(schema_) + "." + kCollationTable +
                           "(file, locale, version) VALUES($1, $2, $3) ON CONFLICT (file) DO UPDATE "
                           "SET locale = EXCLUDED.locale, version = EXCLUDED.version",
                       {text(t), text(c.locale()), text(c.version())});
        !r.ok())
        return abandon(r);
    if (d.search)
        if (Result r = recordFolding(d, t); !r.ok()) return abandon(r);
    if (Result r = plain("COMMIT"); !r.ok()) return abandon(r);
    return setError(0);
}

// The folding every search row of the table was made with, kept beside the
// collation, so that an open need not read the rows to know it.
Result PostgresDriver::recordFolding(const FileDecl& d, const std::string& tableName) {
    return run("INSERT INTO " + ident(schema_) + "." + kCollationTable +
                   "(file, locale, version) VALUES($1, 'folding', $2) ON CONFLICT (file) DO UPDATE "
                   "SET locale = EXCLUDED.locale, version = EXCLUDED.version",
               {text(tableName + "_search"), text(textindex::version(d))});
}

// Tells two kinds of trouble apart. A missing table, a missing right or wrong columns are returned
// as errors, since a rebuild cannot mend them. Missing or outdated keys and search rows only set
// `keysInvalid`, and build makes those again.
Status PostgresDriver::validate(OpenFile& f, bool& keysInvalid) {
    const FileDecl& d = *f.decl;
    keysInvalid = false;
    // The catalog, not the information schema: a station that may not read
    // the table still sees that it is there, and is told it has no right.
    Result cols = run(
        "SELECT a.attname, format_type(a.atttypid, a.atttypmod) FROM pg_attribute a JOIN pg_class c "
        "ON a.attrelid = c.oid JOIN pg_namespace n ON c.relnamespace = n.oid WHERE n.nspname = $1 "
        "AND c.relname = $2 AND c.relkind = 'r' AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
        {text(schema_), text(f.tableName)});
    if (!cols.ok()) return serverFail(&d, cols);
    if (cols.rows() == 0) return fail(d, kNoFile, "File Not Found");
    Result right = run("SELECT has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, DELETE') FROM pg_class c "
                       "JOIN pg_namespace n ON c.relnamespace = n.oid WHERE n.nspname = $1 AND c.relname = $2",
                       {text(schema_), text(f.tableName)});
    if (!right.ok()) return serverFail(&d, right);
    // In binary a boolean is one byte, 1 for true.
    if (right.rows() != 1 || valueAt(right.r, 0, 0) != std::string_view("\1", 1))
        return fail(d, kAccessDenied, "no right to read and write the table");
    std::map<std::string, std::string> have;
    for (int i = 0; i < cols.rows(); ++i)
        have[std::string(valueAt(cols.r, i, 0))] = std::string(valueAt(cols.r, i, 1));
    auto want = [&](const std::string& col, const char* type) {
        auto it = have.find(col);
        return it != have.end() && it->second == type;
    };
    // Only the declared columns are looked for, by name and type; further columns in the table do
    // not matter.
    bool layout = want("recno", "bigint");
    for (const auto& c : recordColumns(d)) layout = layout && want(c.name, "text");
    if (!layout) return fail(d, kBadAccess, "Cannot Access File As Declared: the columns differ");
    // A missing sort key column is a matter for the rebuild and not a wrong layout, because build
    // adds the column.
    for (const auto& k : d.keys) keysInvalid = keysInvalid || !want(sortKeyColumn(k), "bytea");
    Result ix = run("SELECT indexname FROM pg_indexes WHERE schemaname = $1 AND tablename = $2",
                    {text(schema_), text(f.tableName)});
    if (!ix.ok()) return serverFail(&d, ix);
    std::vector<std::string> names;
    for (int i = 0; i < ix.rows(); ++i) names.emplace_back(valueAt(ix.r, i, 0));
    auto has = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    for (const auto& k : d.keys) {
        keysInvalid = keysInvalid || !has(keyIndexName(k, f.tableName)) ||
                      (k.unique() && !has(uniqueIndexName(k, f.tableName)));
    }
    // Sort keys of another collator version are formed again.
    Result col = run("SELECT locale, version FROM " + ident(schema_) + "." + kCollationTable +
                         " WHERE file = $1",
                     {text(f.tableName)});
    const bool recorded = col.ok() && col.rows() == 1;
    const CollationRecord record =
        recorded ? CollationRecord{std::string(valueAt(col.r, 0, 0)), std::string(valueAt(col.r, 0, 1))}
                 : CollationRecord{};
    f.collator = &keyedCollator(recorded ? &record : nullptr, keysInvalid);
    // The query names the sort key columns, so it can run only when the tests above found them
    // all.
    if (!keysInvalid) {
        Result r = run(unkeyedSql(f));
        if (!r.ok()) return serverFail(&d, r);
        keysInvalid = r.rows() == 1 && unkeyed(f, r.r);
    }
    if (d.search) {
        // A search folded otherwise, laid out otherwise (a row a record
        // before a row a part), or none yet, is made again by the rebuild.
        Result st = run("SELECT 1 FROM pg_attribute a JOIN pg_class c ON a.attrelid = c.oid JOIN "
                        "pg_namespace n ON c.relnamespace = n.oid WHERE n.nspname = $1 AND c.relname = $2 "
                        "AND a.attname = 'part' AND NOT a.attisdropped",
                        {text(schema_), text(f.tableName + "_search")});
        if (!st.ok()) return serverFail(&d, st);
        if (st.rows() == 0) {
            keysInvalid = true;
        } else {
            Result folding = run("SELECT version FROM " + ident(schema_) + "." + kCollationTable +
                                     " WHERE file = $1 AND locale = 'folding'",
                                 {text(f.tableName + "_search")});
            if (!folding.ok()) return serverFail(&d, folding);
            keysInvalid = keysInvalid || folding.rows() != 1 || valueAt(folding.r, 0, 0) != textindex::version(d);
        }
    }
    // A missing details table is made on the spot and needs no rebuild: it starts empty, which is
    // right for records that have no lines yet.
    if (d.details) {
        Result dt = run("SELECT 1 FROM pg_tables WHERE schemaname = $1 AND tablename = $2",
                        {text(schema_), text(f.tableName + "_details")});
        if (!dt.ok()) return serverFail(&d, dt);
        if (dt.rows() == 0) {
            const std::string table = ident(schema_) + "." + ident(f.tableName);
            Result mk = plain("CREATE TABLE IF NOT EXISTS " + ident(schema_) + "." +
                              ident(f.tableName + "_details") + "(recno bigint NOT NULL REFERENCES " +
                              table + "(recno) ON DELETE CASCADE, line integer NOT NULL, label text NOT "
                              "NULL, value text NOT NULL, PRIMARY KEY (recno, line))");
            if (!mk.ok()) return serverFail(&d, mk);
        }
    }
    return setError(0);
}

// Whether a row holds a sort key that no value forms: another tool's row
// written without its keys (empty, or NULL where it dropped the column's
// constraint), which would stand apart from the order of its value. Every
// such key sorts before the key of blank fields, the lowest a value forms,
// so one look at the start of each index finds them, all keys in one query.
std::string PostgresDriver::unkeyedSql(const OpenFile& f) const {
    std::string sql;
    for (const auto& k : f.decl->keys) {
        const std::string sk = ident(sortKeyColumn(k));
        // Two columns for each key: the lowest sort key, and whether a NULL exists. PostgreSQL
        // puts NULL last in rising order, so the look at the start of the index would miss it.
        sql += std::string(sql.empty() ? "SELECT " : ", ") + "(SELECT " + sk + " FROM " + f.table +
               " ORDER BY " + sk + ", recno LIMIT 1), EXISTS (SELECT 1 FROM " + f.table + " WHERE " +
               sk + " IS NULL)";
    }
    // Without keys the bare SELECT is still valid in PostgreSQL: it answers one row without
    // columns, in which unkeyed finds nothing wrong.
    return sql.empty() ? "SELECT" : sql;
}

bool PostgresDriver::unkeyed(const OpenFile& f, const PGresult* r) const {
    const FileDecl& d = *f.decl;
    const std::string blank = blankRecord(d);
    for (std::size_t i = 0; i < d.keys.size(); ++i) {
        // Key i has its two answers in columns 2i and 2i + 1, so the second key reads columns 2
        // and 3.
        const int col = static_cast<int>(2 * i);
        if (valueAt(r, 0, col + 1) == std::string_view("\1", 1)) return true;
        if (PQgetisnull(r, 0, col)) continue;  // no records
        // Both sides compare as unsigned bytes, as the server orders them. A key equal to that of
        // blank fields passes; only a lower one shows a row written without its keys.
        if (valueAt(r, 0, col) < std::string_view(formKey(f, d.keys[i], blank.data(), false))) return true;
    }
    return false;
}

// Looks at the table, takes the open lock, then enters the file in files_. A failure before the
// last step leaves the file closed and without a lock.
Status PostgresDriver::open(const FileDecl& d, int mode) {
    if (files_.count(&d)) return fail(d, kAlreadyOpen, "File Already Open");
    if (Status s = connect(); !s.ok()) return fail(d, s.code, s.text);
    auto f = std::make_unique<OpenFile>();
    f->decl = &d;
    f->tableName = lower(d.name);
    f->table = ident(schema_) + "." + ident(f->tableName);
    f->detailsTable = ident(schema_) + "." + ident(f->tableName + "_details");
    f->searchTable = ident(schema_) + "." + ident(f->tableName + "_search");
    const ShareMode share = decodeShareMode(mode);
    // On a server every station shares the data set; only the key rebuild
    // asks for a table alone.
    f->exclusive = share.denyRead && share.denyWrite && share.writes;
    bool keysInvalid = false;
    Status s = validate(*f, keysInvalid);
    if (!s.ok()) return s;
    // The try form answers at once and does not wait. The lock belongs to the session, not to a
    // transaction, and lasts until close or the end of the connection. Many stations can share it,
    // but a rebuild gets it only when no other has the file open.
    Result lock = run(f->exclusive ? "SELECT pg_try_advisory_lock(hashtext($1), hashtext($2))"
                                   : "SELECT pg_try_advisory_lock_shared(hashtext($1), hashtext($2))",
                      lockKey(f->tableName, "open"));
    if (!lock.ok()) return serverFail(&d, lock);
    if (valueAt(lock.r, 0, 0) != std::string_view("\1", 1))
        return fail(d, kLocked,
                    f->exclusive ? "File is in use: another station has it open"
                                 : "File is in use: another station has it alone");
    auto release = [&] {
        (void)run(f->exclusive ? "SELECT pg_advisory_unlock(hashtext($1), hashtext($2))"
                               : "SELECT pg_advisory_unlock_shared(hashtext($1), hashtext($2))",
                  lockKey(f->tableName, "open"));
    };
    // The lock is given back before refusing, or this station would itself keep the rebuild from
    // getting the table alone.
    if (keysInvalid && !f->exclusive) {
        release();
        return fail(d, kInvalidKeyFile, "Invalid Key File: the indexes do not match the keys");
    }
    f->fieldList = columnList(d);
    f->repairOnly = keysInvalid;
    files_[&d] = std::move(f);
    // The file stays open although an error is returned: the caller is meant to go on with build,
    // which lets needOpen accept the file, or to close it.
    if (keysInvalid) return fail(d, kInvalidKeyFile, "Invalid Key File: open for rebuilding the keys");
    return setError(0);
}

Status PostgresDriver::close(const FileDecl& d) {
    auto it = files_.find(&d);
    if (it == files_.end()) return fail(d, kNotOpen, "File Not Open");
    OpenFile& f = *it->second;
    // Search rows still waiting are made now, because their list is kept under this object's
    // address and would be lost with it. If that fails, the file stays open. Deferred writes may
    // go on waiting, since they refer to the declaration and not to the open file.
    if (inTxn_) {
        if (auto w = toIndex_.find(&f); w != toIndex_.end()) {
            std::vector<long long> recnos;
            recnos.swap(w->second);
            toIndex_.erase(w);
            if (Status s = reindexNow(f, std::move(recnos)); !s.ok()) return s;
        }
        reserved_.erase(&f);
    }
    // With the connection gone the server has freed the lock already.
    if (conn_ && PQstatus(conn_) == CONNECTION_OK)
        (void)run(f.exclusive ? "SELECT pg_advisory_unlock(hashtext($1), hashtext($2))"
                              : "SELECT pg_advisory_unlock_shared(hashtext($1), hashtext($2))",
                  lockKey(f.tableName, "open"));
    files_.erase(it);
    return setError(0);
}

// Every record's sort keys formed again by the station's collator, and the
// indexes made anew, in one transaction over the table held alone. How far
// it is: a record's keys (one round trip) 4, the indexes 1 a record, the
// search index 4 a record; told at once and after every batch.
Status PostgresDriver::build(const FileDecl& d, const BuildProgress& progress) {
    auto it = files_.find(&d);
    if (it == files_.end()) return fail(d, kNotOpen, "File Not Open");
    OpenFile& f = *it->second;
    // Other stations must not read by indexes that are being replaced, so only a file opened with
    // the exclusive lock is rebuilt.
    if (!f.exclusive) return fail(d, kAccessDenied, "Access Denied: the keys need the file alone");
    if (Status s = connect(); !s.ok()) return fail(d, s.code, s.text);
    auto abandon = [&](const Result& r) {
        Status s = serverFail(&d, r);
        plain("ROLLBACK");
        return s;
    };
    if (Result r = plain("BEGIN"); !r.ok()) return serverFail(&d, r);
    // For 1000 records with a search the total is 1000 * (4 + 1 + 4) = 9000: 4000 after the keys,
    // 5000 after the indexes and 9000 at the end. An empty table has a total of 1, so a caller can
    // divide by it.
    constexpr std::uint64_t kKeysPass = 4, kIndexPass = 1, kSearchPass = 4;
    std::uint64_t records = 0, done = 0, total = 1;
    if (progress) {
        // Counting reads the whole table, so it is done only when someone listens.
        Result n = run("SELECT count(*) FROM " + f.table);
        if (!n.ok()) return abandon(n);
        records = static_cast<std::uint64_t>(int8At(n.r, 0, 0));
        total = std::max<std::uint64_t>(
            1, records * (kKeysPass + kIndexPass + (d.search ? kSearchPass : 0)));
    }
    auto tell = [&](std::uint64_t now) {
        if (progress) progress(std::min(now, total), total);
    };
    tell(0);
    // The indexes are dropped first. While old and new keys stand side by side in one column, a
    // unique index could refuse a pair that is no duplicate, and upkeep for each changed row would
    // be wasted work.
    std::string sql;
    for (const auto& k : d.keys) {
        sql += "DROP INDEX IF EXISTS " + ident(schema_) + "." + ident(keyIndexName(k, f.tableName)) + ";\n";
        sql += "DROP INDEX IF EXISTS " + ident(schema_) + "." + ident(uniqueIndexName(k, f.tableName)) + ";\n";
        sql += "ALTER TABLE " + f.table + " ADD COLUMN IF NOT EXISTS " + ident(sortKeyColumn(k)) +
               " bytea NOT NULL DEFAULT '';\n";
    }
    sql += "CREATE TABLE IF NOT EXISTS " + ident(schema_) + "." + kCollationTable +
           "(file text PRIMARY KEY, locale text NOT NULL, version text NOT NULL);\n";
    if (Result r = plain(sql); !r.ok()) return abandon(r);
    f.fieldList = columnList(d);
    std::string set;
    // $1 is the record number, so the keys begin at $2: two keys give a=$2,b=$3.
    for (std::size_t i = 0; i < d.keys.size(); ++i)
        set += (i ? "," : "") + ident(sortKeyColumn(d.keys[i])) + "=$" + std::to_string(i + 2);
    const std::string update = "UPDATE " + f.table + " SET " + set + " WHERE recno=$1";
    std::vector<char> rec(d.recordLength);
    // Pages by record number, going on after the last one seen. The updates do not change that
    // number, so they cannot make a record be skipped or come twice.
    long long after = 0;
    for (;;) {
        Result batch = run("SELECT recno, ''::bytea, " + f.fieldList + " FROM " + f.table +
                               " WHERE recno > $1 ORDER BY recno LIMIT 1000",
                           {number(after)});
        if (!batch.ok()) return abandon(batch);
        if (batch.rows() == 0) break;
        for (int i = 0; i < batch.rows(); ++i) {
            Row row;
            readRow(batch.r, i, d, row);
            std::vector<Param> ps{number(row.recno)};
            for (const auto& k : d.keys) ps.push_back(bytes(formSortKey(*f.collator, d, k, row.record.data(), false)));
            if (Result u = run(update, ps); !u.ok()) return abandon(u);
            after = row.recno;
        }
        tell(done += static_cast<std::uint64_t>(batch.rows()) * kKeysPass);
    }
    // Creating a unique index fails if two records now form the same key. The duplicate key error
    // is then returned and the rollback brings back the old keys and indexes.
    if (Result r = plain(indexSql(d, f.tableName)); !r.ok()) return abandon(r);
    tell(done = records * (kKeysPass + kIndexPass));
    if (d.search) {
        if (Result r = run("SELECT pg_advisory_xact_lock(hashtext($1), hashtext($2))",
                           {text("kembatin:extension"), text("")});
            !r.ok())
            return abandon(r);
        if (Result r = plain(searchSql(f.tableName)); !r.ok()) return abandon(r);
        // The table is dropped and made anew because CREATE TABLE IF NOT EXISTS would leave one of
        // an older layout as it is.
        if (Result r = plain("DROP TABLE IF EXISTS " + f.searchTable); !r.ok()) return abandon(r);
        if (Result r = plain(searchSql(f.tableName)); !r.ok()) return abandon(r);
        for (long long at = 0;;) {
            Result batch = run("SELECT recno FROM " + f.table + " WHERE recno > $1 ORDER BY recno LIMIT 1000",
                               {number(at)});
            if (!batch.ok()) return abandon(batch);
            if (batch.rows() == 0) break;
            std::vector<long long> recnos;
            for (int i = 0; i < batch.rows(); ++i) recnos.push_back(at = int8At(batch.r, i, 0));
            if (Status s = reindexNow(f, std::move(recnos)); !s.ok()) {
                plain("ROLLBACK");
                return s;
            }
            tell(done += static_cast<std::uint64_t>(batch.rows()) * kSearchPass);
        }
    }
    if (Result r = run("INSERT INTO " + ident(schema_) + "." + kCollationTable +
                           "(file, locale, version) VALUES($1, $2, $3) ON CONFLICT (file) DO UPDATE "
                           "SET locale = EXCLUDED.locale, version = EXCLUDED.version",
                       {text(f.tableName), text(f.collator->locale()), text(f.collator->version())});
        !r.ok())
        return abandon(r);
    if (d.search)
        if (Result r = recordFolding(d, f.tableName); !r.ok()) return abandon(r);
    if (Result r = plain("COMMIT"); !r.ok()) return abandon(r);
    tell(total);
    // Only after the commit, so a rebuild that failed leaves the file refused for normal use.
    f.repairOnly = false;
    return setError(0);
}

// ---------------------------------------------------------------- reading

std::uint32_t PostgresDriver::records(const FileDecl& d) {
    OpenFile* f;
    if (!needOpen(d, f).ok()) return 0;
    Result r = run("SELECT count(*) FROM " + f->table);
    if (!r.ok() || r.rows() != 1) return 0;
    return static_cast<std::uint32_t>(int8At(r.r, 0, 0));
}

bool PostgresDriver::hasRecords(const FileDecl& d) {
    OpenFile* f;
    if (!needOpen(d, f).ok()) return false;
    Result r = run("SELECT 1 FROM " + f->table + " LIMIT 1");
    return r.ok() && r.rows() > 0;
}

// Relies on the order of the columns: record number, sort key, the fields, then the memos. Queries
// without a key select ''::bytea in second place to keep that order. `stored` takes the column
// text unchanged, fields and memos numbered on in one row, while `record` and `memos` get it
// decoded to their fixed lengths.
void PostgresDriver::readRow(const PGresult* r, int i, const FileDecl& d, Row& row) const {
    row.recno = int8At(r, i, 0);
    row.sk.assign(valueAt(r, i, 1));
    row.record.assign(d.recordLength, '\0');
    row.stored.resize(d.fields.size() + d.memos.size());
    int c = 2;
    std::size_t k = 0;
    for (const auto& fd : d.fields) {
        std::string_view t = valueAt(r, i, c++);
        row.stored[k++].assign(t);
        decodeInto(t, row.record.data() + fd.offset, fd.length);
    }
    row.memos.resize(d.memos.size());
    for (std::size_t m = 0; m < d.memos.size(); ++m) {
        row.memos[m].assign(d.memos[m].length * kCharBytes, '\0');
        std::string_view t = valueAt(r, i, c++);
        row.stored[k++].assign(t);
        decodeInto(t, row.memos[m].data(), d.memos[m].length);
    }
}

// Takes the answer of a query for one record. The buffers are filled only when a row came; on a
// failure they keep what they had.
Status PostgresDriver::readOne(OpenFile& f, Result r) {
    const FileDecl& d = *f.decl;
    if (!r.ok()) return serverFail(&d, r);
    if (r.rows() == 0) return fail(d, kRecordNotFound, "Record Not Found");
    Row row;
    readRow(r.r, 0, d, row);
    deliver(f, d, row);
    return setError(0);
}

// Puts the cursor just past the current record, so that the next step goes on from it. With no
// current record the point stays and only the rows read ahead are dropped.
void PostgresDriver::pointAtCurrent(OpenFile& f) {
    invalidate(f);
    if (f.current == 0) return;
    std::string sk = f.sk;
    if (f.keyIndex >= 0)
        sk = f.currentSkKey == f.keyIndex ? f.currentSk
                                          : formKey(f, f.decl->keys[f.keyIndex], f.lastRecord.data(), false);
    f.pastPoint(std::move(sk), f.current);
}

Status PostgresDriver::get(const FileDecl& d, const KeyDecl& key) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    int k = keyIndexOf(d, key);
    if (k < 0) return fail(d, kBadAccess, std::string("No such key: ") + key.name);
    const std::string sk = ident(sortKeyColumn(key));
    // With duplicates this finds the one with the lowest record number, which is where a forward
    // read of that value begins. The cursor moves only on success.
    Status r = readOne(*f, run("SELECT recno, " + sk + ", " + f->fieldList + " FROM " + f->table + " WHERE " +
                                   sk + " = $1 ORDER BY " + sk + ", recno LIMIT 1",
                               {bytes(formKey(*f, key, d.buffer, false))}));
    if (r.ok()) {
        f->keyIndex = k;
        f->keySet = true;
        pointAtCurrent(*f);
    }
    return r;
}

// One query for them all, over an array of the values' sort keys.
Status PostgresDriver::holdsKeys(const FileDecl& d, const KeyDecl& key, std::size_t count,
                                 const std::function<void(std::size_t)>& fill,
                                 std::vector<bool>& held) {
    // Sized before anything can fail, so the caller finds `count` entries, all false, on an error
    // as well.
    held.assign(count, false);
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    if (keyIndexOf(d, key) < 0) return fail(d, kBadAccess, std::string("No such key: ") + key.name);
    if (count == 0) return setError(0);
    static const char* hex = "0123456789abcdef";
    std::vector<std::string> keys(count);
    std::string array = "{";
    for (std::size_t i = 0; i < count; ++i) {
        // `fill` puts value i into the record buffer, from which the key is formed, so the buffer
        // ends up with the last value and not what it held before.
        fill(i);
        keys[i] = formKey(*f, key, d.buffer, false);
        array += i ? ",\"\\\\x" : "\"\\\\x";
        for (unsigned char c : keys[i]) {
            array += hex[c >> 4];
            array += hex[c & 15];
        }
        array += '"';
    }
    array += '}';
    // Each value is read through the key's index, as get() reads it: the
    // planner, without statistics of a table filled in this transaction,
    // takes `= ANY` of many values for most of the table and scans all of it.
    const std::string sk = ident(sortKeyColumn(key));
    Result r =
        run("SELECT k.v FROM unnest($1::bytea[]) AS k(v), LATERAL (SELECT 1 FROM " + f->table +
                " WHERE " + sk + " = k.v ORDER BY " + sk + ", recno LIMIT 1) AS t",
            {text(std::move(array))});
    if (!r.ok()) return serverFail(&d, r);
    // The views point into `r`, which lives to the end of the method. A value asked for twice is
    // looked up twice and gets the same answer both times.
    std::set<std::string_view> found;
    for (int i = 0; i < r.rows(); ++i) found.insert(valueAt(r.r, i, 0));
    for (std::size_t i = 0; i < count; ++i) held[i] = found.count(keys[i]) != 0;
    return setError(0);
}

Status PostgresDriver::getByPointer(const FileDecl& d, std::uint32_t recordNumber) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    if (recordNumber == 0) {
        f->current = 0;
        return fail(d, kRecordNotFound, "Record Not Found: record number 0");
    }
    if (auto held = f->held.find(recordNumber); held != f->held.end()) {
        if (inTxn_) {
            // Taken out of the map, so a second read of the record goes to the server.
            Row row = std::move(held->second);
            f->held.erase(held);
            deliver(*f, d, row);
            pointAtCurrent(*f);
            return setError(0);
        }
        // Outside a transaction other stations may have changed these records, so none of the rows
        // is used.
        f->held.clear();
    }
    Status r = readOne(*f, run("SELECT recno, ''::bytea, " + f->fieldList + " FROM " + f->table +
                                   " WHERE recno = $1",
                               {number(recordNumber)}));
    if (r.ok()) pointAtCurrent(*f);
    return r;
}

Status PostgresDriver::set(const FileDecl& d, const KeyDecl& key) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    int k = keyIndexOf(d, key);
    if (k < 0) return fail(d, kBadAccess, std::string("No such key: ") + key.name);
    // Nothing is read yet. The first next begins at the lowest key and the first previous at the
    // highest, because the direction is settled only when a step asks for its bound.
    f->toStart(k);
    invalidate(*f);
    return setError(0);
}

Status PostgresDriver::setAt(const FileDecl& d, const KeyDecl& key, std::uint32_t rn, bool withRecno) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    int k = keyIndexOf(d, key);
    if (k < 0) return fail(d, kBadAccess, std::string("No such key: ") + key.name);
    // Without a record number the point is (key, 0), ahead of all records with that value, since
    // their numbers start at 1: next then reads the first record at or above the value, and
    // previous the last one below it. With a number, the record itself is included in either
    // direction.
    f->toPoint(k, formKey(*f, key, d.buffer, true), withRecno ? static_cast<long long>(rn) : 0);
    invalidate(*f);
    return setError(0);
}

Status PostgresDriver::reset(const FileDecl& d, const KeyDecl& key, const std::string& position) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    int k = keyIndexOf(d, key);
    if (k < 0) return fail(d, kBadAccess, std::string("No such key: ") + key.name);
    // A position is ten digits and then the bytes of the sort key. The search for a non-digit
    // answers npos, larger than 10, when there is none, so digits alone pass as well.
    if (position.size() < 10 || position.find_first_not_of("0123456789") < 10)
        return fail(d, kRecordNotFound, "Record Not Found: not a position");
    long long rn = std::stoll(position.substr(0, 10));
    std::string sk;
    // With the sort key in the position nothing is read, and the point holds even if the record
    // has been deleted since. "0000000042" alone names record 42, which must still exist to give
    // its key.
    if (position.size() > 10) {
        sk = position.substr(10);
    } else {
        // A record position alone: the record gives its key value, read
        // without touching the buffers.
        Result r = run("SELECT recno, ''::bytea, " + f->fieldList + " FROM " + f->table + " WHERE recno = $1",
                       {number(rn)});
        if (!r.ok()) return serverFail(&d, r);
        if (r.rows() == 0) return fail(d, kRecordNotFound, "Record Not Found");
        Row row;
        readRow(r.r, 0, d, row);
        sk = formKey(*f, key, row.record.data(), false);
    }
    f->toPoint(k, sk, rn);
    invalidate(*f);
    return setError(0);
}

// One page a round trip: a keyset query on (sort key, record number) from
// the cursor, in batches that double as the reads go on, or as many as the
// caller said it will read.
Status PostgresDriver::step(const FileDecl& d, bool forward) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    // Set by endOfRange only; set, reset, get and the like give the cursor a new point and end it.
    if (f->kind == CursorKind::Ended) return fail(d, kEndOfFile, "End of File");
    // No position was set: reading begins at the start, or goes on after the current record if
    // there is one.
    if (f->kind == CursorKind::None) {
        if (f->current == 0) {
            f->kind = CursorKind::Start;
        } else {
            pointAtCurrent(*f);
        }
    }
    if (stepAhead(*f, *f, d, forward)) return setError(0);
    const std::size_t want = f->newBatch(forward);
    const bool byKey = f->keyIndex >= 0;
    const std::string sk = byKey ? ident(sortKeyColumn(d.keys[f->keyIndex])) : "''::bytea";
    const CursorBound from = f->bound(forward);
    const bool incl = from.inclusive;
    const char* op = forward ? (incl ? ">=" : ">") : (incl ? "<=" : "<");
    const char* dir = forward ? "" : " DESC";
    // A row comparison looks at the sort key first and at the record number only among equal keys:
    // past (K, 7) comes (K, 8), then the higher keys. In record order $1 has no use, but it is
    // still sent, and the test, which is true, gives it the type the server needs.
    const std::string where = byKey ? "(" + sk + ", recno) " + op + " ($1, $2)"
                                    : "$1::bytea IS NOT NULL AND recno " + std::string(op) + " $2";
    const std::string order = byKey ? sk + dir + ", recno" + dir : std::string("recno") + dir;
    std::vector<Param> ps{bytes(from.sk), number(from.recno), number(static_cast<long long>(want))};
    // The search patterns are appended after the three fixed parameters, so they are numbered from
    // $4.
    const std::string filter = searchFilter(*f, ps);
    Result r = run("SELECT recno, " + sk + ", " + f->fieldList + " FROM " + f->table + " WHERE " + where +
                       filter + " ORDER BY " + order + " LIMIT $3",
                   ps);
    if (!r.ok()) return serverFail(&d, r);
    f->batchRead();
    const int n = r.rows();
    // The point does not move at the end, so a later step asks again and can find records added
    // meanwhile.
    if (n == 0) return fail(d, kEndOfFile, "End of File");
    // The rows are reused from batch to batch to spare allocations. aheadCount, not the size of
    // the vector, says how many are good.
    if (f->ahead.size() < static_cast<std::size_t>(n)) f->ahead.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) readRow(r.r, i, d, f->ahead[static_cast<std::size_t>(i)]);
    f->held.clear();
    // Only for files named in begin: their write lock keeps other stations out, while for the rest
    // a row could be changed before it is asked for.
    if (inTxn_ && std::find(txnFiles_.begin(), txnFiles_.end(), &d) != txnFiles_.end())
        for (int i = 0; i < n; ++i) {
            const Row& row = f->ahead[static_cast<std::size_t>(i)];
            f->held.emplace(row.recno, row);
        }
    f->aheadCount = static_cast<std::size_t>(n);
    // Goes one level deep: at least one row is now waiting in this direction, so stepAhead
    // delivers it.
    return step(d, forward);
}

std::string PostgresDriver::position(const FileDecl& d) const {
    auto it = files_.find(&d);
    if (it == files_.end() || it->second->current == 0) return {};
    return recordPosition(it->second->current);
}

std::string PostgresDriver::position(const FileDecl& d, const KeyDecl& key) const {
    auto it = files_.find(&d);
    if (it == files_.end() || it->second->current == 0) return {};
    int k = keyIndexOf(d, key);
    if (k < 0) return {};
    return keyPosition(*it->second, d, k, *it->second->collator);
}

std::string PostgresDriver::sortKey(const FileDecl& d, const KeyDecl& key) const {
    auto it = files_.find(&d);
    int k = keyIndexOf(d, key);
    if (it == files_.end() || !it->second->collator || k < 0) return {};
    // Formed from what the buffer holds now, not from the record as read.
    return formKey(*it->second, key, d.buffer, false);
}

Driver::ReadMark PostgresDriver::markRead(const FileDecl& d) const {
    auto it = files_.find(&d);
    if (it == files_.end()) return {};
    return markOf(*it->second, d);
}

void PostgresDriver::restoreRead(const FileDecl& d, const ReadMark& mark) {
    auto it = files_.find(&d);
    // When the file is not open or the mark cannot be restored directly, the general way of the
    // base class is taken. Otherwise the cursor is put after the restored record.
    if (it == files_.end() || !restoreFrom(*it->second, d, mark))
        return Driver::restoreRead(d, mark);
    pointAtCurrent(*it->second);
}

// The current record is left out, so a change that keeps its own key is no duplicate; with no
// current record the number is 0 and nothing is left out. False is also the answer when the
// question could not be asked, and the unique index still decides at the write.
bool PostgresDriver::duplicate(const FileDecl& d, const KeyDecl& key) {
    OpenFile* f;
    if (!needOpen(d, f).ok()) return false;
    if (!key.unique() || keyIndexOf(d, key) < 0) return false;
    const std::string sk = ident(sortKeyColumn(key));
    Result r = run("SELECT 1 FROM " + f->table + " WHERE " + sk + " = $1 AND recno <> $2 LIMIT 1",
                   {bytes(formKey(*f, key, d.buffer, false)), number(f->current)});
    return r.ok() && r.rows() > 0;
}

void PostgresDriver::endOfRange(const FileDecl& d) {
    auto it = files_.find(&d);
    if (it == files_.end()) return;
    it->second->kind = CursorKind::Ended;
    invalidate(*it->second);
}

// ---------------------------------------------------------------- writing

Status PostgresDriver::lockTables(const std::vector<const FileDecl*>& files, int seconds) {
    std::vector<std::string> names;
    for (const FileDecl* d : files) names.push_back(lower(d->name));
    // Sorted by name, so stations that lock several files take them in the same order and do not
    // wait for each other in a circle. Doubles are removed, so each table is locked once.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // LOCAL limits the timeout to this transaction, where it also covers later waits for rows. 5
    // seconds become '5000ms'. Zero or less becomes 1 ms, because PostgreSQL takes a timeout of 0
    // as waiting without end.
    const std::string timeout = "SET LOCAL lock_timeout = '" + std::to_string(seconds > 0 ? seconds * 1000 : 1) + "ms'";
    if (Result r = plain(timeout); !r.ok()) return serverFail(files.empty() ? nullptr : files.front(), r);
    for (const std::string& n : names) {
        // Freed by the server at commit or rollback, so no path has to unlock it. A wait that runs
        // out comes back as the locked code.
        Result r = run("SELECT pg_advisory_xact_lock(hashtext($1), hashtext($2))", lockKey(n, "write"));
        if (!r.ok()) return serverFail(files.front(), r);
    }
    return setError(0);
}

// `body` does the statements of one write and must return the first failure. Its success here
// means it was sent, which for deferred writes is not yet proof that they hold.
template <class Body>
Status PostgresDriver::writing(OpenFile& f, Body body) {
    const FileDecl& d = *f.decl;
    if (inTxn_) {
        // Part of the caller's transaction, with no savepoint of its own: a
        // write refuses before it writes, and the caller rolls the
        // transaction back on a failure.
        Status s = body();
        if (s.ok()) written_ = true;
        return s;
    }
    if (Result r = plain("BEGIN"); !r.ok()) return serverFail(&d, r);
    Status s = lockTables({&d}, kSingleWriteSeconds);
    if (s.ok()) {
        startJournal({&d}, kSingleWriteSeconds);
        s = body();
    }
    if (s.ok()) {
        (void)run("SELECT pg_notify($1, $2)", {text(channel_), text(f.tableName)});
        // The notice sent just before is delivered only if this succeeds, so other stations are
        // not told of a write that was undone.
        Result c = plain("COMMIT");
        endJournal();
        if (c.ok()) return setError(0);
        s = serverFail(&d, c);
    }
    // The journal is closed and waiting writes are dropped before the rollback, so that it is
    // neither noted nor preceded by writes. The failure is set again at the end, so that it is
    // what stays pending.
    endJournal();
    pending_.clear();
    const Status failed = s;
    if (conn_ && PQstatus(conn_) == CONNECTION_OK) sendPlain("ROLLBACK");
    return setError(failed.code, failed.text, failed.file);
}

Status PostgresDriver::addRecord(OpenFile& f) {
    const FileDecl& d = *f.decl;
    std::string cols = f.fieldList, vals;
    std::vector<Param> ps;
    // Parameters follow the column list: fields, memos, then the sort keys. The keys come from the
    // same buffer, so a row is written together with the keys of its values.
    for (const auto& fd : d.fields) ps.push_back(text(storedText(d.buffer + fd.offset, fd.length)));
    for (const auto& m : d.memos) ps.push_back(text(storedText(reinterpret_cast<const char*>(m.buffer), m.length)));
    for (const auto& k : d.keys) {
        cols += "," + ident(sortKeyColumn(k));
        ps.push_back(bytes(formKey(f, k, d.buffer, false)));
    }
    for (std::size_t i = 1; i <= ps.size(); ++i) vals += (i > 1 ? ",$" : "$") + std::to_string(i);
    // The insert waits for the next statement and so cannot answer with its number, which is why
    // it is taken beforehand.
    if (inTxn_ && !hasUniqueKey(d)) {
        // No key can refuse it: sent with the next statement.
        const long long recno = takeRecno(f);
        invalidate(f);
        if (recno == 0) {
            f.current = 0;
            return fail(d, kIoError, kConnectionLost);
        }
        ps.push_back(number(recno));
        vals += ",$" + std::to_string(ps.size());
        std::vector<const char*> types;
        std::string arrays;
        for (std::size_t i = 0; i < ps.size(); ++i) {
            // The record number is last and the binary parameters are the sort keys. Besides
            // building the casts here, the types tell merged how to write each array.
            types.push_back(i + 1 == ps.size() ? "bigint" : ps[i].binary ? "bytea" : "text");
            arrays += (i ? ",$" : "$") + std::to_string(i + 1) + "::" + types.back() + "[]";
        }
        defer("INSERT INTO " + f.table + "(" + cols + ",recno) VALUES(" + vals + ")", std::move(ps), 1, &d,
              "INSERT INTO " + f.table + "(" + cols + ",recno) SELECT * FROM unnest(" + arrays + ")",
              std::move(types), -1);
        f.current = recno;
        keepAsWritten(f, d);
        return setError(0);
    }
    // Sent at once, so a duplicate of a unique key is refused here. RETURNING brings the number
    // the table gave out.
    Result r = run("INSERT INTO " + f.table + "(" + cols + ") VALUES(" + vals + ") RETURNING recno", ps);
    invalidate(f);
    if (!r.ok() || r.rows() != 1) {
        f.current = 0;
        return serverFail(&d, r);
    }
    f.current = int8At(r.r, 0, 0);
    // Run again, the record takes the number it was given: the sequence
    // never gives it out again.
    if (journaling_ && !journal_.empty()) {
        ps.push_back(number(f.current));
        vals += ",$" + std::to_string(ps.size());
        const std::string again =
            "INSERT INTO " + f.table + "(" + cols + ",recno) VALUES(" + vals + ") RETURNING recno";
        // The journal's last entry is the insert just sent. It is exchanged for one that names the
        // number, and the digest can stay, because the new form answers with the same number.
        // Replayed as it was, the insert would draw a new number and the retry would end as
        // different.
        Sent& last = journal_.back();
        last.sql = &*replaySql_.insert(again).first;
        last.params = std::move(ps);
    }
    keepAsWritten(f, d);
    return setError(0);
}

Status PostgresDriver::add(const FileDecl& d) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    Status s = writing(*f, [&] {
        Status a = addRecord(*f);
        // A new record has no lines to delete, which `fresh` says. The search rows come last,
        // since they are made from the record and its details as stored.
        if (a.ok() && d.details && !d.details->buffer->empty()) a = storeDetails(*f, true);
        if (a.ok() && d.search) a = reindex(*f, f->current);
        return a;
    });
    if (!s.ok()) {
        f->current = 0;
        return s;
    }
    if (d.details) {
        // What was written now counts as read, so a following put compares the lines with these.
        f->detailsRead = true;
        f->detailsAsRead = *d.details->buffer;
    }
    if (f->keySet || f->kind != CursorKind::None) pointAtCurrent(*f);
    return setError(0);
}

// Only the columns that differ from the record as read are set, each
// compared with its text as read inside the UPDATE, so that another
// station's change of the same field wins and this one writes nothing.
Status PostgresDriver::putRecord(OpenFile& f) {
    const FileDecl& d = *f.decl;
    const Change change = changeOf(f, d, *f.collator);
    std::string set, where, manySet, manyWhere;
    std::vector<Param> ps{number(f.current)};
    std::vector<const char*> types{"bigint"};
    for (std::size_t i = 0; i < change.set.size(); ++i) {
        const auto& [col, value] = change.set[i];
        // The change list holds the fields and memos first and the sort keys from `firstKey` on,
        // and the keys go as bytes.
        ps.push_back(i < change.firstKey ? text(value) : bytes(value));
        types.push_back(i < change.firstKey ? "text" : "bytea");
        set += (set.empty() ? "" : ",") + ident(col) + "=$" + std::to_string(ps.size());
        manySet += (manySet.empty() ? "" : ",") + ident(col) + "=u.p" + std::to_string(ps.size());
    }
    invalidate(f);
    // Nothing differs, so nothing is written, but the caller still learns if another station has
    // deleted the record.
    if (set.empty()) {
        Result r = run("SELECT 1 FROM " + f.table + " WHERE recno = $1", {number(f.current)});
        if (!r.ok()) return serverFail(&d, r);
        if (r.rows() == 0) {
            f.current = 0;
            return fail(d, kRecordNotFound, cause::kDeletedByStation);
        }
        return setError(0);
    }
    // Each text as read becomes a condition of the UPDATE, so the test and the write are one step
    // on the server. Trailing blanks do not count: 'AB' and 'AB  ' are the same value in a field
    // of fixed length.
    for (const auto& [col, asRead] : change.asRead) {
        ps.push_back(text(asRead));
        types.push_back("text");
        where += " AND rtrim(" + ident(col) + ", ' ')=rtrim($" + std::to_string(ps.size()) +
                 ", ' ')";
        manyWhere += " AND rtrim(t." + ident(col) + ", ' ')=rtrim(u.p" +
                     std::to_string(ps.size()) + ", ' ')";
    }
    if (inTxn_) {
        // Compared with the record as read, sent with the next statement: it
        // fails the transaction if it finds the record changed.
        std::string arrays, names;
        for (std::size_t i = 0; i < types.size(); ++i) {
            arrays += (i ? ",$" : "$") + std::to_string(i + 1) + "::" + types[i] + "[]";
            names += (i ? ",p" : "p") + std::to_string(i + 1);
        }
        // The 0 is the place of the record number, which keeps two changes of one record out of
        // the same joined statement; the second also needs the first one's result for its
        // conditions to hold.
        defer("UPDATE " + f.table + " SET " + set + " WHERE recno=$1" + where, std::move(ps), 1, &d,
              "UPDATE " + f.table + " AS t SET " + manySet + " FROM unnest(" + arrays + ") AS u(" + names +
                  ") WHERE t.recno=u.p1" + manyWhere,
              std::move(types), 0);
        keepAsWritten(f, d);
        return setError(0);
    }
    Result r = run("UPDATE " + f.table + " SET " + set + " WHERE recno=$1" + where, ps);
    if (!r.ok()) return serverFail(&d, r);
    // No row met the conditions, and noRowWritten finds out whether the record was changed or is
    // gone.
    if (std::strcmp(PQcmdTuples(r.r), "0") == 0) return noRowWritten(f);
    keepAsWritten(f, d);
    return setError(0);
}

// Called after a write that matched no row. If the record is still there, its contents were
// changed; if not, it was deleted, and then nothing is current any more.
Status PostgresDriver::noRowWritten(OpenFile& f) {
    Result r = run("SELECT 1 FROM " + f.table + " WHERE recno = $1", {number(f.current)});
    if (!r.ok()) return serverFail(f.decl, r);
    if (r.rows() > 0) return fail(*f.decl, kChangedByOther, cause::kChangedByStation);
    f.current = 0;
    return fail(*f.decl, kRecordNotFound, cause::kDeletedByStation);
}

Status PostgresDriver::put(const FileDecl& d) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    if (f->current == 0) return fail(d, kNoCurrentRecord, "No Current Record");
    // The held row is the state before this write, and a later read by number must not get it.
    f->held.erase(f->current);
    // Lines that were not read are not compared or stored, because the buffer then need not belong
    // to this record.
    const bool details = d.details && f->detailsRead && *d.details->buffer != f->detailsAsRead;
    Status s = writing(*f, [&] {
        if (details) {
            std::vector<DetailLine> stored;
            if (Status g = storedDetails(*f, stored); !g.ok()) return g;
            // The stored lines are compared before anything is written. The call only tells a
            // deleted record from a changed one.
            if (stored != f->detailsAsRead) return noRowWritten(*f).code == kRecordNotFound
                                                       ? fail(d, kRecordNotFound, cause::kDeletedByStation)
                                                       : fail(d, kChangedByOther, cause::kChangedByStation);
        }
        Status p = putRecord(*f);
        if (p.ok() && details) p = storeDetails(*f);
        if (p.ok() && d.search) p = reindex(*f, f->current);
        return p;
    });
    if (s.ok() && details) f->detailsAsRead = *d.details->buffer;
    if (s.ok() && f->kind != CursorKind::Ended) pointAtCurrent(*f);
    return s;
}

Status PostgresDriver::remove(const FileDecl& d) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    if (f->current == 0) return fail(d, kNoCurrentRecord, "No Current Record");
    f->held.erase(f->current);
    Status s = writing(*f, [&] {
        // The lines are compared only if the program has read them; otherwise it made no decision
        // by them.
        if (d.details && f->detailsRead) {
            std::vector<DetailLine> stored;
            if (Status g = storedDetails(*f, stored); !g.ok()) return g;
            if (stored != f->detailsAsRead) return fail(d, kChangedByOther, cause::kChangedByStation);
        }
        std::vector<Param> ps{number(f->current)};
        std::string where;
        for (const auto& [col, asRead] : deleteCheck(*f, d)) {
            ps.push_back(text(asRead));
            where += " AND rtrim(" + ident(col) + ", ' ')=rtrim($" + std::to_string(ps.size()) +
                     ", ' ')";
        }
        Result r = run("DELETE FROM " + f->table + " WHERE recno=$1" + where, ps);
        if (!r.ok()) return serverFail(&d, r);
        // A record already gone is what was wanted, so that counts as success, and noRowWritten
        // has then cleared the current number.
        if (std::strcmp(PQcmdTuples(r.r), "0") == 0) {
            Status e = noRowWritten(*f);
            if (e.code != kRecordNotFound) return e;
        }
        return setError(0);
    });
    invalidate(*f);
    if (!s.ok()) return s;
    // The cursor is placed from the number and contents of the deleted record, so that next reads
    // the one after it. This has to come before the number is cleared.
    if (f->kind != CursorKind::Ended && f->current != 0) pointAtCurrent(*f);
    f->current = 0;
    return setError(0);
}

Status PostgresDriver::storedDetails(OpenFile& f, std::vector<DetailLine>& lines) {
    lines.clear();
    Result r = run("SELECT label, value FROM " + f.detailsTable + " WHERE recno = $1 ORDER BY line",
                   {number(f.current)});
    if (!r.ok()) return serverFail(f.decl, r);
    for (int i = 0; i < r.rows(); ++i)
        lines.push_back({std::string(valueAt(r.r, i, 0)), std::string(valueAt(r.r, i, 1))});
    return setError(0);
}

// Replaces a record's lines as a whole and numbers them from 1. Outside a transaction they go as
// one insert of many rows; inside one they are deferred line by line, and merged puts neighbouring
// lines together again.
Status PostgresDriver::storeDetails(OpenFile& f, bool fresh) {
    const std::vector<DetailLine>& lines = *f.decl->details->buffer;
    std::vector<Param> ps{number(f.current)};
    std::string sql = "INSERT INTO " + f.detailsTable + "(recno, line, label, value) VALUES";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ps.push_back(number(static_cast<long long>(i + 1)));
        ps.push_back(text(lines[i].label));
        ps.push_back(text(lines[i].value));
        // $1 is the record number shared by all rows, and each line adds three parameters: the
        // first has $2,$3,$4 and the second, with seven in all, $5,$6,$7.
        const std::size_t n = ps.size();
        sql += (i ? ",($1,$" : "($1,$") + std::to_string(n - 2) + ",$" + std::to_string(n - 1) + ",$" +
               std::to_string(n) + ")";
    }
    const std::string remove = "DELETE FROM " + f.detailsTable + " WHERE recno = $1";
    if (inTxn_) {
        // There may be any number of old lines, so no count is expected. Being deferred ahead of
        // the inserts, it also runs ahead of them.
        if (!fresh) defer(remove, {number(f.current)}, -1, f.decl);
        const std::string one = "INSERT INTO " + f.detailsTable + "(recno, line, label, value) VALUES($1,$2,$3,$4)";
        const std::string many = "INSERT INTO " + f.detailsTable +
                                 "(recno, line, label, value) SELECT * FROM unnest($1::bigint[], "
                                 "$2::integer[], $3::text[], $4::text[])";
        for (std::size_t i = 0; i < lines.size(); ++i)
            defer(one, {number(f.current), number(static_cast<long long>(i + 1)), text(lines[i].label),
                        text(lines[i].value)},
                  1, f.decl, many, {"bigint", "integer", "text", "text"}, -1);
        return setError(0);
    }
    if (!fresh)
        if (Result r = run(remove, {number(f.current)}); !r.ok()) return serverFail(f.decl, r);
    // An INSERT without a row after VALUES is not valid SQL; having deleted the old lines is all
    // there is to do.
    if (lines.empty()) return setError(0);
    Result r = run(sql, ps);
    return r.ok() ? setError(0) : serverFail(f.decl, r);
}

Status PostgresDriver::readDetails(const FileDecl& d) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    if (!d.details) return fail(d, kBadAccess, "Cannot Access File As Declared: no details");
    if (f->current == 0) return fail(d, kNoCurrentRecord, "No Current Record");
    std::vector<DetailLine> lines;
    if (Status s = storedDetails(*f, lines); !s.ok()) return s;
    *d.details->buffer = lines;
    // A second copy stays beside the buffer, so that put can see what the program changed and
    // remove what another station did.
    f->detailsAsRead = std::move(lines);
    f->detailsRead = true;
    return setError(0);
}

// ---------------------------------------------------------------- other stations

std::uint64_t PostgresDriver::changeCount() {
    if (!conn_) return changes_;
    if (!inTxn_) {
        // Takes in what has already arrived and does not wait or send anything, so it can be
        // called often. The count only rises; a caller compares it with the one it saw before.
        if (!PQconsumeInput(conn_)) return changes_;
        const int me = PQbackendPID(conn_);
        while (PGnotify* n = PQnotifies(conn_)) {
            // A station listening on the channel also gets its own notices, which are told by the
            // process number of its connection.
            if (n->be_pid != me) ++changes_;
            PQfreemem(n);
        }
    }
    return changes_;
}

std::vector<Driver::LongText> PostgresDriver::longerThanField(const FileDecl& d) const {
    auto it = files_.find(&d);
    if (it == files_.end()) return {};
    return longTexts(d, it->second->lastStored);
}

// Compares the record as read with a fresh copy and leaves the buffers alone, so the program's
// unsaved input is kept.
Status PostgresDriver::changedSinceRead(const FileDecl& d, std::vector<std::size_t>& fields) {
    fields.clear();
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    if (f->current == 0) return fail(d, kNoCurrentRecord, "No Current Record");
    Result r = run("SELECT recno, ''::bytea, " + f->fieldList + " FROM " + f->table + " WHERE recno = $1",
                   {number(f->current)});
    if (!r.ok()) return serverFail(&d, r);
    if (r.rows() == 0) return fail(d, kRecordNotFound, cause::kDeletedByStation);
    Row now;
    readRow(r.r, 0, d, now);
    fields = changedTexts(d, f->lastStored, now.stored);
    if (d.details && f->detailsRead) {
        std::vector<DetailLine> lines;
        if (Status s = storedDetails(*f, lines); !s.ok()) return s;
        // The details take the number after the fields and memos: with 10 fields and 2 memos that
        // is 12.
        if (lines != f->detailsAsRead) fields.push_back(d.fields.size() + d.memos.size());
    }
    return setError(0);
}

// ---------------------------------------------------------------- search

// The searched parts of the record as stored, the details after the memos,
// folded, a row a part, as the files' index holds them: a change of one
// field rewrites the row of that field alone.
Status PostgresDriver::reindex(OpenFile& f, long long recno) {
    if (!inTxn_) return reindexNow(f, {recno});
    std::vector<long long>& waiting = toIndex_[&f];
    // A record written several times is listed several times here, and reindexNow does it once. At
    // 4096 waiting numbers they are worked off in 4096 / 512 = 8 batches.
    waiting.push_back(recno);
    if (waiting.size() < kIndexWaiting) return setError(0);
    std::vector<long long> now;
    now.swap(waiting);
    return reindexNow(f, std::move(now));
}

// Adds deferred writes to the queue, so commit must call it before it sends what is waiting. The
// lists are taken over as a whole first.
Status PostgresDriver::flushIndex() {
    std::map<OpenFile*, std::vector<long long>> all;
    all.swap(toIndex_);
    for (auto& [f, recnos] : all)
        if (Status s = reindexNow(*f, std::move(recnos)); !s.ok()) return s;
    return setError(0);
}

Status PostgresDriver::reindexNow(OpenFile& f, std::vector<long long> recnos) {
    const FileDecl& d = *f.decl;
    // Each record once: the upsert below cannot touch the same row twice in one statement.
    std::sort(recnos.begin(), recnos.end());
    recnos.erase(std::unique(recnos.begin(), recnos.end()), recnos.end());
    const std::size_t stored = d.fields.size() + d.memos.size();
    for (std::size_t at = 0; at < recnos.size(); at += kIndexBatch) {
        const Param which = text(numberArray(recnos, at, std::min(kIndexBatch, recnos.size() - at)));
        // Being a statement, this first sends the writes still waiting, so the records are read as
        // the transaction left them.
        Result r = run("SELECT recno, ''::bytea, " + f.fieldList + " FROM " + f.table +
                           " WHERE recno = ANY($1::bigint[]) ORDER BY recno",
                       {which});
        if (!r.ok()) return serverFail(&d, r);
        // None of these records exists any more, and their search rows went with them by the
        // cascade.
        if (r.rows() == 0) continue;
        std::map<long long, std::string> details;
        if (d.details) {
            Result lines = run("SELECT recno, label, value FROM " + f.detailsTable +
                                   " WHERE recno = ANY($1::bigint[]) ORDER BY recno, line",
                               {which});
            if (!lines.ok()) return serverFail(&d, lines);
            for (int i = 0; i < lines.rows(); ++i) {
                // A record's lines become one text, each as its label, a blank and the value, with
                // a line break between them.
                std::string& part = details[int8At(lines.r, i, 0)];
                if (!part.empty()) part += '\n';
                part += std::string(valueAt(lines.r, i, 1)) + " " + std::string(valueAt(lines.r, i, 2));
            }
        }
        // The rows the index holds for these records, so that only the
        // parts whose text changed are written.
        std::map<std::pair<long long, int>, std::string> had;
        Result old = run("SELECT recno, part, folded FROM " + f.searchTable + " WHERE recno = ANY($1::bigint[])",
                         {which});
        if (!old.ok()) return serverFail(&d, old);
        for (int i = 0; i < old.rows(); ++i) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(PQgetvalue(old.r, i, 1));
            // A smallint comes as two bytes, highest first: 0 and 3 give part 3.
            had[{int8At(old.r, i, 0), (p[0] << 8) | p[1]}] = std::string(valueAt(old.r, i, 2));
        }
        std::vector<long long> numbers, goneNumbers;
        std::vector<std::string> docs, parts, goneParts;
        Row row;
        for (int i = 0; i < r.rows(); ++i) {
            readRow(r.r, i, d, row);
            for (std::size_t p = 0; p < textindex::partCount(d); ++p) {
                if (!textindex::searched(d, p)) continue;
                std::string doc;
                if (p < stored) {
                    textindex::appendDocument(row.stored[p], doc);
                } else if (d.details) {
                    auto it = details.find(row.recno);
                    if (it != details.end()) textindex::appendDocument(it->second, doc);
                }
                auto it = had.find({row.recno, static_cast<int>(p)});
                // A part without text has no row, so an old row is deleted and a missing one is
                // left missing.
                if (doc.empty()) {
                    if (it != had.end()) {
                        goneNumbers.push_back(row.recno);
                        goneParts.push_back(std::to_string(p));
                    }
                    continue;
                }
                // An unchanged text is not written again, which spares the upkeep of the trigram
                // index.
                if (it != had.end() && it->second == doc) continue;
                numbers.push_back(row.recno);
                parts.push_back(std::to_string(p));
                docs.push_back(std::move(doc));
            }
        }
        auto partArray = [](const std::vector<std::string>& v) {
            std::string a = "{";
            for (std::size_t i = 0; i < v.size(); ++i) a += (i ? "," : "") + v[i];
            return a + "}";
        };
        if (!goneNumbers.empty()) {
            const std::string sql = "DELETE FROM " + f.searchTable +
                                    " WHERE (recno, part) IN (SELECT * FROM unnest($1::bigint[], $2::smallint[]))";
            std::vector<Param> ps{text(numberArray(goneNumbers, 0, goneNumbers.size())), text(partArray(goneParts))};
            if (inTxn_) {
                defer(sql, std::move(ps), -1, &d);
            } else if (Result w = run(sql, ps); !w.ok()) {
                return serverFail(&d, w);
            }
        }
        if (numbers.empty()) continue;
        const std::string sql = "INSERT INTO " + f.searchTable +
                                "(recno, part, folded) SELECT * FROM unnest($1::bigint[], $2::smallint[], "
                                "$3::text[]) ON CONFLICT (recno, part) DO UPDATE SET folded = EXCLUDED.folded";
        std::vector<Param> ps{text(numberArray(numbers, 0, numbers.size())), text(partArray(parts)),
                              text(textArray(docs))};
        if (inTxn_) {
            // The upsert counts inserted and updated rows alike, so the exact number can be
            // expected. The delete above expects none in particular.
            defer(sql, std::move(ps), static_cast<long>(numbers.size()), &d);
        } else if (Result w = run(sql, ps); !w.ok()) {
            return serverFail(&d, w);
        }
    }
    return setError(0);
}

// " AND recno IN (the records whose text holds every word)", its patterns
// appended to the parameters.
std::string PostgresDriver::searchFilter(const OpenFile& f, std::vector<Param>& ps) const {
    if (f.words.empty()) return {};
    std::string where;
    for (const std::string& w : f.words) {
        std::string pattern = "%";
        for (char c : w) {
            // %, _ and the backslash mean something to LIKE and are escaped: the word 50% is
            // searched as %50\%%.
            if (c == '%' || c == '_' || c == '\\') pattern += '\\';
            pattern += c;
        }
        // The number of the placeholder is the size of the list after the append, so the filter
        // fits behind whatever parameters are already there. Each word adds a condition of its
        // own, and words may be found in different parts of one record.
        ps.push_back(text(pattern + "%"));
        // Each word in any part of the record.
        where += " AND recno IN (SELECT recno FROM " + f.searchTable + " WHERE folded LIKE $" +
                 std::to_string(ps.size()) + ")";
    }
    return where;
}

// Only sets the words that step and searchCount add to their queries. The cursor keeps its point,
// and without words all records are read again.
Status PostgresDriver::search(const FileDecl& d, std::string_view words) {
    OpenFile* f;
    if (Status s = needOpen(d, f); !s.ok()) return s;
    if (!d.search) return fail(d, kBadAccess, "The file has no search");
    f->words = textindex::words(words);
    invalidate(*f);
    return setError(0);
}

Driver::SearchCount PostgresDriver::searchCount(const FileDecl& d) {
    OpenFile* f;
    if (!needOpen(d, f).ok()) return {};
    std::vector<Param> ps;
    const std::string filter = searchFilter(*f, ps);
    Result r = filter.empty() ? run("SELECT count(*) FROM " + f->table)
                              : run("SELECT count(*) FROM " + f->table + " WHERE true" + filter, ps);
    if (!r.ok() || r.rows() != 1) return {};
    // The true says that the count was really made. A failure returns the default value instead.
    return {static_cast<std::uint32_t>(int8At(r.r, 0, 0)), true};
}

// ---------------------------------------------------------------- transactions

Status PostgresDriver::begin(std::span<const FileDecl* const> given, int seconds) {
    if (inTxn_) return setError(kLocked, "A transaction is active already");
    std::vector<const FileDecl*> files(given.begin(), given.end());
    for (const FileDecl* d : files) {
        OpenFile* f;
        if (Status s = needOpen(*d, f); !s.ok()) return s;
    }
    if (files.empty()) return setError(kNotOpen, "No file is open");
    // The transaction counts as begun only once all locks are held; before that a failure rolls
    // back here and the caller has nothing to undo.
    if (Result r = plain("BEGIN"); !r.ok()) return serverFail(files.front(), r);
    if (Status s = lockTables(files, seconds); !s.ok()) {
        const Status failed = s;
        plain("ROLLBACK");
        return setError(failed.code, failed.text, failed.file);
    }
    inTxn_ = true;
    written_ = false;
    endTransaction();
    startJournal(files, seconds);
    // Rows read before the locks were held may be old, so all open files read again from their
    // points.
    for (auto& [decl, f] : files_) invalidate(*f);
    return setError(0);
}

Status PostgresDriver::commit() {
    if (!inTxn_) return setError(kNoCurrentRecord, "No transaction is active");
    // The search rows, then the writes still to send: a failure among them
    // leaves the transaction to be rolled back.
    if (Status s = flushIndex(); !s.ok()) return s;
    // A transaction that wrote nothing does not wake the other stations. The server delivers the
    // notice only with the commit.
    if (written_) {
        Result n = run("SELECT pg_notify($1, $2)", {text(channel_), text("")});
        if (!n.ok()) return serverFail(nullptr, n);
    }
    if (!pending_.empty())
        if (Result f = pipeline(nullptr, nullptr); !f.ok()) return serverFail(nullptr, f);
    // A deferred write that missed its record is no error to the server, which would commit the
    // rest, so this has to be asked after the last write has been sent and before COMMIT.
    if (txnFailed_) return setError(txnFailure_.code, txnFailure_.text, txnFailure_.file);
    Result r = plain("COMMIT");
    // Whatever COMMIT answered, the transaction is over on the server, so the state is cleared
    // before a failure is reported. The failures above return earlier and leave it active, to be
    // ended by rollback.
    endJournal();
    endTransaction();
    inTxn_ = false;
    written_ = false;
    if (!r.ok()) return serverFail(nullptr, r);
    return setError(0);
}

Status PostgresDriver::rollback() {
    if (!inTxn_) return setError(kNoCurrentRecord, "No transaction is active");
    inTxn_ = false;
    written_ = false;
    endJournal();
    // Deferred writes are dropped before ROLLBACK is sent, or they would go out ahead of it.
    endTransaction();
    // Rows read ahead can show changes that are being undone.
    for (auto& [decl, f] : files_) invalidate(*f);
    if (conn_ && PQstatus(conn_) == CONNECTION_OK) plain("ROLLBACK");
    return setError(0);
}

}  // namespace

// Looking from position 0 only compares the beginning, so a name that holds such a scheme further
// on is not taken for a server.
bool namesServer(std::string_view dataSet) {
    return dataSet.rfind("postgresql://", 0) == 0 || dataSet.rfind("postgres://", 0) == 0;
}

// Makes the text fit to be shown by path. In user:pw@host/db the part between the first colon and
// the @ is replaced, giving user:****@host/db; a user without a password stays as it is.
std::string maskedDataSet(std::string_view dataSet) {
    std::string s(dataSet);
    const std::size_t scheme = s.find("://");
    if (scheme == std::string::npos) return s;
    const std::size_t at = s.find('@', scheme + 3);
    const std::size_t slash = s.find('/', scheme + 3);
    // An @ after the first slash belongs to the path or the parameters and does not end a user
    // name.
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
        const std::size_t colon = s.find(':', scheme + 3);
        if (colon != std::string::npos && colon < at) s.replace(colon + 1, at - colon - 1, "****");
    }
    // A password given as a parameter.
    for (std::size_t p = s.find("password="); p != std::string::npos; p = s.find("password=", p + 1)) {
        std::size_t end = s.find('&', p);
        // "password=" has 9 characters, so the value starts at p + 9 and runs to the next & or to
        // the end. The search goes on from p + 1 and finds further ones.
        s.replace(p + 9, (end == std::string::npos ? s.size() : end) - p - 9, "****");
    }
    return s;
}

// A variable that is set but empty counts as not set.
std::string serverSchema() {
    const char* s = std::getenv("KEMBATIN_SCHEMA");
    return s && *s ? s : "kembatin";
}

// No connection is made here; it comes with the first create or open.
std::unique_ptr<Driver> makePostgresDriver(const std::string& conninfo, const std::string& schema) {
    return std::make_unique<PostgresDriver>(conninfo, schema);
}

// Tries the connection with a driver of its own, which closes it again on return. An empty text
// means the server was reached.
std::string serverProblem(const std::string& conninfo) {
    PostgresDriver d(conninfo, serverSchema());
    return d.connectProblem();
}

}  // namespace rt
