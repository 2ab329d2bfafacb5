// Opening a data file (attached to the connection, its layout validated),
// creating one, closing one, and the check of its pages.
#include "runtime/files/sqlite/sqlite_driver_impl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "runtime/files/file_error.h"
#include "runtime/files/text_index.h"
#include "runtime/text/collation.h"

namespace rt::sqlite {

namespace {

// A column's declared type: a field is CHAR, a memo VARCHAR, of its length.
std::string columnType(const ColumnDecl& c) {
    return (c.memo ? "VARCHAR(" : "CHAR(") + std::to_string(c.length) + ")";
}

// The text encoding a database file's header names (1 UTF-8, 2 and 3
// UTF-16 little- and big-endian), or 0 when it is no database's header.
unsigned headerEncoding(const std::string& path) {
    unsigned char h[60];
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const bool read = ::pread(fd, h, sizeof h, 0) == static_cast<ssize_t>(sizeof h);
    ::close(fd);
    if (!read || std::memcmp(h, "SQLite format 3", 16) != 0) return 0;
    return (unsigned{h[56]} << 24) | (unsigned{h[57]} << 16) | (unsigned{h[58]} << 8) | h[59];
}

}  // namespace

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
    if (rc == SQLITE_ERROR) {
        // A database whose texts are UTF-16 (another program's) cannot be
        // attached beside the commit anchor's UTF-8; a header naming no
        // encoding is damaged.
        const unsigned encoding = headerEncoding(f->path);
        if (encoding == 2 || encoding == 3)
            return abandon(
                fail(d, kBadAccess, "Cannot Access File As Declared: its texts are UTF-16"), false);
        if (encoding > 3) return abandon(fail(d, kIoError, cause::kDamaged), false);
    }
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
    f->fieldList = columnList(d);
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
    for (const auto& c : recordColumns(d)) want.emplace_back(c.name, columnType(c));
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
        if (!sks.count(sortKeyColumn(k))) keysInvalid = true;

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
        const std::string sk = sortKeyColumn(k);
        auto ix = idx.find(keyIndexName(k));
        if (ix == idx.end() || ix->second.first ||
            ix->second.second != std::vector<std::string>{sk, "recno"})
            keysInvalid = true;
        auto ux = idx.find(uniqueIndexName(k));
        if (k.unique() != (ux != idx.end())) keysInvalid = true;
        if (ux != idx.end() &&
            (!ux->second.first || ux->second.second != std::vector<std::string>{sk}))
            keysInvalid = true;
    }
    // The collation the keys were formed by: the file's own locale, keyed
    // by this collator version, or the keys are formed again.
    CollationRecord recorded;
    f.collator = &keyedCollator(readCollation(f, recorded) ? &recorded : nullptr, keysInvalid);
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

std::string schemaSql(const FileDecl& d, const std::string& prefix, bool table) {
    std::string sql;
    if (table) {
        sql = "CREATE TABLE " + prefix + "records(recno INTEGER PRIMARY KEY";
        for (const auto& c : recordColumns(d))
            sql += ", " + ident(c.name) + " " + columnType(c) + " NOT NULL DEFAULT ''";
        for (const auto& k : d.keys)
            sql += ", " + ident(sortKeyColumn(k)) + " BLOB NOT NULL DEFAULT x''";
        sql += ");\n";
    }
    for (const auto& k : d.keys) {
        const std::string sk = ident(sortKeyColumn(k));
        sql += "CREATE INDEX " + prefix + ident(keyIndexName(k)) + " ON records(" + sk +
               ", recno);\n";
        if (k.unique())
            sql += "CREATE UNIQUE INDEX " + prefix + ident(uniqueIndexName(k)) + " ON records(" +
                   sk + ");\n";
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
                          collationSql("", newFileCollator()) +
                          (d.details ? detailsSql(d, "") : std::string()) +
                          (d.search ? textindex::schemaSql(d, "") +
                                          textindex::staleSql(d, "", d.details != nullptr)
                                    : std::string()) +
                          "COMMIT;";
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

}  // namespace rt::sqlite
