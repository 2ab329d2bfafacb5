// The record as a driver read it, which every engine keeps for the change
// check: a change writes only the columns that differ from it, and a change
// or a delete compares each column it writes (a delete: every column) with
// its text as read inside its own statement, so that another station's
// change since wins and this one writes nothing. The texts as read are the
// database's own, which another tool may have written in another normal
// form, longer than the field or with bytes that are not UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "runtime/files/driver.h"
#include "runtime/files/file_decl.h"
#include "runtime/text/collation.h"

namespace rt {

// A row as read from the database: its record number, the sort key it was
// read by, the record and memos decoded, and the stored texts.
struct StoredRow {
    long long recno = 0;
    std::string sk;
    std::string record;
    std::vector<std::string> memos;
    // Each field's and then each memo's text as the database holds it.
    std::vector<std::string> stored;
};

// The current record of an open file: its number and its contents as read
// (or as last written), which a change compares with the buffer.
struct RecordAsRead {
    long long current = 0;
    std::string lastRecord;
    std::vector<std::string> lastMemos;
    std::vector<std::string> lastStored;  // as StoredRow::stored
    // The stored sort key of the current record when a step read it, and
    // the key it belongs to (-1: none), so that its position needs no new
    // sort key.
    std::string currentSk;
    int currentSkKey = -1;
    // The current record's lines as read, when readDetails() read them
    // since the record was read.
    bool detailsRead = false;
    std::vector<DetailLine> detailsAsRead;
};

// The row becomes the buffer and the record as read. A row is delivered
// once, so its record, memos and texts are handed over by swapping, not
// copied; the row keeps the former ones as room for its next read.
void deliver(RecordAsRead& r, const FileDecl& d, StoredRow& row);
// The buffer and memos as just written become the record as read.
void keepAsWritten(RecordAsRead& r, const FileDecl& d);
struct Change;
// The same after a change: the texts it wrote become the stored texts as
// read, the others stay as the database holds them.
void keepAsChanged(RecordAsRead& r, const FileDecl& d, const Change& c);
// Field or memo `i` (memos after the fields) as the database held it when
// read, else `asDecoded`.
std::string storedAsRead(const RecordAsRead& r, const FileDecl& d, std::size_t i,
                         std::string asDecoded);
// Whether the record as read is known field by field and memo by memo.
bool asReadKnown(const RecordAsRead& r, const FileDecl& d);
// The stored texts of the record as read, fields then memos.
std::vector<std::string> asReadTexts(const RecordAsRead& r, const FileDecl& d);
// The record, its memos and its stored texts as read, one after the other,
// and the lines as read.
Driver::ReadMark markOf(const RecordAsRead& r, const FileDecl& d);
// The record as read becomes the mark's again; false when the mark holds
// no record as read.
bool restoreFrom(RecordAsRead& r, const FileDecl& d, const Driver::ReadMark& mark);

// A column by its name (unquoted) and a text or sort key.
using ColumnText = std::pair<std::string, std::string>;
// What a change of the current record writes.
struct Change {
    // The fields and memos that differ from the record as read, as stored,
    // then the sort keys of the keys that changed (from `firstKey` on). A
    // key whose value changed also writes every field it is made of, so that
    // its sort key always agrees with the stored fields, whatever another
    // station wrote.
    std::vector<ColumnText> set;
    std::size_t firstKey = 0;
    // The fields and memos written, each with its text as read, which the
    // stored one must still be.
    std::vector<ColumnText> asRead;
    // Which fields and memos (memos after the fields) it writes.
    std::vector<bool> written;
};
Change changeOf(const RecordAsRead& r, const FileDecl& d, const Collator& c);
// What a delete compares: every field and memo with its text as read.
std::vector<ColumnText> deleteCheck(const RecordAsRead& r, const FileDecl& d);
// The fields and memos whose stored texts differ between `asRead` and
// `now`; trailing blanks another tool stored are no change.
std::vector<std::size_t> changedTexts(const FileDecl& d, const std::vector<std::string>& asRead,
                                      const std::vector<std::string>& now);

}  // namespace rt
