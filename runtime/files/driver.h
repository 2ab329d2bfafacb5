// The record-file driver: every operation the procedures issue on a keyed
// record file, through one interface. Each operation returns its Status and
// also leaves it as the pending error (file_error.h). The file's record lives
// in the declaration's buffer; its memo in the memo buffer.
//
// Details (a file that declares them) are read only when asked for: a list
// steps through records without them. readDetails() reads the current
// record's lines into the details buffer and keeps them as read; a put()
// after it writes the buffer's lines with the record, in one transaction,
// when they differ from those read, and fails with kChangedByOther when the
// stored lines are no longer those read (kRecordNotFound when the record is
// gone), writing neither. Any other read of the file forgets the lines read:
// a put() then leaves the stored lines alone. add() stores the buffer's lines
// with the new record; remove() removes the record's lines with it, and
// after readDetails() refuses as put() does when they changed.
//
// Positions. A key orders records by the key's value in the collation the
// file was keyed with (collation.h: case and trailing blanks ignored, accents
// kept), and then by record number. After set(),
// next() reads the first record at or after the position and previous() the
// last record at or before it; after a record is read, next() and previous()
// step from that record. At either end they fail with kEndOfFile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/file_decl.h"
#include "runtime/files/file_error.h"

namespace rt {

// DOS access and share codes.
inline constexpr int kOpenReadWriteDenyWrite = 0x22;
inline constexpr int kOpenExclusive = 0x12;
inline constexpr int kOpenReadDenyNone = 0x40;
inline constexpr int kOpenReadWriteDenyNone = 0x42;

// Modes of clear().
inline constexpr int kClearBlank = 0;
inline constexpr int kClearLowest = -1;
inline constexpr int kClearHighest = 1;

class Driver {
  public:
    virtual ~Driver() = default;

    // Codes: kNoFile when missing; kAlreadyOpen when open in this driver;
    // kLocked when the share is refused (its access is denied by another
    // open, or what it denies is held by one); kBadAccess when the record
    // layout differs from the declaration; kInvalidKeyFile when the keys
    // do; kAccessDenied or kIoError, with SQLite's text, for anything that
    // is not one of our files, which is never changed on disk. With
    // kInvalidKeyFile an exclusive open (kOpenExclusive) still keeps the file
    // open, for build() and close() alone.
    virtual Status open(const FileDecl& f, int mode = kOpenReadWriteDenyWrite) = 0;
    // An empty file with its keys and memo, left closed. An existing file
    // (or anything else of that name) is left alone: kFileExists.
    virtual Status create(const FileDecl& f) = 0;
    virtual Status close(const FileDecl& f) = 0;
    // With no file open: what the driver made beside the files it opened
    // (SQLite's commit anchor) goes again while nothing has used it, so that
    // work that wrote nothing leaves the folder as it was.
    virtual void removeMadeFiles() {}
    // Recreates the keys with every record kept; the file must be open
    // exclusively (kAccessDenied otherwise, kNotOpen when it is not open).
    // A damaged file is left as it is: kIoError, cause::kDamaged.
    virtual Status build(const FileDecl& f) = 0;
    // The same, telling `progress` how far it is as it goes: `done` of
    // `total` steps, each pass over the records weighed by what it costs a
    // record (forming the keys, making the indexes, the search index). It is
    // told at once, with done == 0, then at least every thousand records and
    // once more at the end, with done == total.
    using BuildProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;
    virtual Status build(const FileDecl& f, const BuildProgress& progress) {
        (void)progress;
        return build(f);
    }
    // Looks through the whole open file for damage (its pages, records and
    // indexes): kIoError with cause::kDamaged when there is any. It reads
    // the whole file, so it is for work about to write much of it, not for
    // every open.
    virtual Status check(const FileDecl& f) = 0;
    virtual bool isOpen(const FileDecl& f) const = 0;

    // The file's name for messages, and its path on disk.
    virtual std::string name(const FileDecl& f) const = 0;
    virtual std::string path(const FileDecl& f) const = 0;
    // Every file the driver keeps for these data files, whether it exists
    // now or not: the files, their journals and lock files, and what joins
    // a commit over several. None of them may be written by anyone else.
    virtual std::vector<std::string> dataSetPaths(std::span<const FileDecl* const> files) const = 0;

    virtual std::uint32_t records(const FileDecl& f) = 0;
    // Whether the file holds any record, at a cost that does not grow with it.
    virtual bool hasRecords(const FileDecl& f) { return records(f) > 0; }

    // Exact match on the key's value in the record buffer.
    virtual Status get(const FileDecl& f, const KeyDecl& key) = 0;
    // Whether the file holds a record of each of `count` values of the key:
    // fill(i) puts the i-th value in the record buffer, and held[i] tells.
    // A server answers them all in one request; the record buffer and the
    // current record are left undefined.
    virtual Status holdsKeys(const FileDecl& f, const KeyDecl& key, std::size_t count,
                             const std::function<void(std::size_t)>& fill,
                             std::vector<bool>& held) {
        held.assign(count, false);
        for (std::size_t i = 0; i < count; ++i) {
            fill(i);
            Status s = get(f, key);
            if (s.ok())
                held[i] = true;
            else if (s.code != kRecordNotFound)
                return s;
        }
        return setError(0);
    }
    // Record number 0 leaves the file with no current record.
    virtual Status getByPointer(const FileDecl& f, std::uint32_t recordNumber) = 0;
    virtual std::uint32_t pointer(const FileDecl& f) const = 0;  // 0: no current record

    // Position at the start of the key (next gives the first record, previous
    // the last).
    virtual Status set(const FileDecl& f, const KeyDecl& key) = 0;
    // Position at the key value in the record buffer (and the record number).
    virtual Status setAtValue(const FileDecl& f, const KeyDecl& key) = 0;
    virtual Status setAtValue(const FileDecl& f, const KeyDecl& key,
                              std::uint32_t recordNumber) = 0;
    // Position on the record of a position text taken earlier (position()).
    virtual Status reset(const FileDecl& f, const KeyDecl& key, const std::string& position) = 0;

    virtual Status next(const FileDecl& f) = 0;
    virtual Status previous(const FileDecl& f) = 0;
    // A hint given after positioning: about `records` reads follow, so the
    // driver need fetch no more ahead of them (a list reads one page). The
    // next positioning forgets it.
    virtual void readAhead(const FileDecl& /*f*/, std::size_t /*records*/) {}

    // add() makes the new record the current one; when it fails there is no
    // current record (so position() shows that nothing was added).
    virtual Status add(const FileDecl& f) = 0;
    virtual Status put(const FileDecl& f) = 0;     // change the record read last
    virtual Status remove(const FileDecl& f) = 0;  // delete the record read last
    virtual Status readDetails(const FileDecl& f) = 0;  // of the current record

    // A text naming the current record, empty when there is none.
    virtual std::string position(const FileDecl& f) const = 0;
    virtual std::string position(const FileDecl& f, const KeyDecl& key) const = 0;

    // The record read last, as the driver keeps it to compare a change or
    // delete with. A procedure that reads the file for a while takes it
    // aside first and gives it back afterwards (the record current again, the
    // buffer its own business), so that a later change of that record still
    // fails when another station changed it since the first read.
    struct ReadMark {
        std::uint32_t record = 0;
        std::vector<std::string> asRead;  // the driver's own
        bool detailsRead = false;
        std::vector<DetailLine> details{};  // as read
    };
    virtual ReadMark markRead(const FileDecl& f) const { return {pointer(f), {}}; }
    virtual void restoreRead(const FileDecl& f, const ReadMark& mark) {
        (void)getByPointer(f, mark.record);
    }

    // True when the buffer's value of a unique key exists in another record.
    virtual bool duplicate(const FileDecl& f, const KeyDecl& key) = 0;
    // The sort key of the key's value in the record buffer, in the file's
    // collation: two values are one key exactly when their sort keys are
    // equal. Empty when the file is not open.
    virtual std::string sortKey(const FileDecl& f, const KeyDecl& key) const = 0;

    // The work the engine has done for this driver's reads so far, in its
    // own unit (SQLite: steps of its virtual machine; a server: the
    // statements sent, each one round trip); 0 where it keeps no count. What it costs to read a few records must not grow with the
    // records around them, and this is how a test sees that.
    virtual std::uint64_t readWork() const { return 0; }

    // Marks that the sequence of reads has left its range: the next next() or
    // previous() fails with kEndOfFile until the file is positioned again.
    virtual void endOfRange(const FileDecl& f) = 0;

    // Other stations. A file opened without denying writes to others may
    // change under this station at any time: othersMayWrite() says so.
    // changeCount() grows whenever another station committed a change to one
    // of the open files since the last call (the station's own commits do not
    // count); changeDescriptor() becomes readable when that may have happened
    // (-1: there is none, ask at intervals), and changeCount() reads it empty.
    virtual bool othersMayWrite(const FileDecl& /*f*/) const { return false; }
    virtual std::uint64_t changeCount() { return 0; }
    virtual int changeDescriptor() { return -1; }
    // The fields (by index; the memos after them) whose stored text is no
    // longer what the record read last held, read without touching the
    // buffers; then, when readDetails() read the record's lines and they
    // are no longer those, the index after the memos (the number of fields
    // plus the number of memos). kRecordNotFound when the record is gone.
    virtual Status changedSinceRead(const FileDecl& /*f*/, std::vector<std::size_t>& fields) {
        fields.clear();
        return setError(0);
    }

    // The fields (by index; the memos after them) of the record read last
    // whose stored text holds more characters than the field: another tool
    // wrote them, and the buffer holds them cut. A change writes only the
    // fields it changed, so the others keep their whole text.
    struct LongText {
        std::size_t part;   // field index, or the number of fields plus the memo's
        std::size_t chars;  // the characters stored, trailing blanks not counted
    };
    virtual std::vector<LongText> longerThanField(const FileDecl& /*f*/) const { return {}; }
    // The long texts among a record's stored texts (its fields, then its
    // memos), as every engine finds them.
    static std::vector<LongText> longTexts(const FileDecl& f, const std::vector<std::string>& stored);

    // Search. Narrows the reads of next() and previous() (by any key, from
    // any position) to the records whose text holds every word of `words`
    // (blanks part them) somewhere: in a field, a memo or the details the
    // file's declaration searches, anywhere in a word, capitals and accents
    // ignored (text_index.h), a phone number also by its digits alone.
    // Blank `words` reads every record again; so does close(). kBadAccess
    // when the file's declaration has no search.
    virtual Status search(const FileDecl& f, std::string_view words) {
        (void)words;
        return setError(kBadAccess, "The file has no search", f.name);
    }
    // How many records the search finds. A search of many records says only
    // that there are more than `records` (not exact).
    struct SearchCount {
        std::uint32_t records = 0;
        bool exact = true;
    };
    virtual SearchCount searchCount(const FileDecl& /*f*/) { return {}; }

    // Transactions over several files. begin waits at most `seconds` for the
    // files' write locks and fails with kLocked when they stay taken. commit
    // may also fail with kLocked while another station is reading a file;
    // the transaction is then still active, to be retried or rolled back.
    // The files' locks are taken in one order whatever the order given, so
    // that two stations never wait for each other's.
    virtual Status begin(std::span<const FileDecl* const> files, int seconds) = 0;
    virtual Status commit() = 0;
    virtual Status rollback() = 0;
    virtual bool inTransaction() const = 0;
};

// The program's driver: each data file one SQLite database in the current
// directory. One instance per process.
Driver& defaultDriver();
// A fresh driver (tests use one per case; the default driver is one of these).
std::unique_ptr<Driver> makeSqliteDriver();

// Sets every field of a record (and the file's memos) to blanks, the lowest
// or the highest values; blanks also empty the details buffer.
void clear(const FileDecl& f, int mode = kClearBlank);
void clearFields(char* buffer, std::span<const FieldDecl> fields, int mode = kClearBlank);

// Rolls back unless committed.
class Transaction {
  public:
    Transaction(Driver& d) : driver_(d) {}
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() {
        if (active_) (void)driver_.rollback();
    }
    Status begin(std::span<const FileDecl* const> files, int seconds) {
        Status s = driver_.begin(files, seconds);
        active_ = s.ok();
        return s;
    }
    Status commit() {
        Status s = driver_.commit();
        if (s.ok()) active_ = false;
        return s;
    }
    Status rollback() {
        active_ = false;
        return driver_.rollback();
    }

  private:
    Driver& driver_;
    bool active_ = false;
};

}  // namespace rt
