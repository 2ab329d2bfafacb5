// The search index of a file: what a search finds, and how the SQLite
// driver keeps it.
//
// Stored layout, beside the records of a file whose declaration has a search
// (readable by the sqlite3 tool; FTS5 and its trigram tokenizer are built
// into SQLite):
//
//   CREATE VIRTUAL TABLE search USING fts5(folded,      -- one row per part of a
//       tokenize='trigram case_sensitive 1',            --   record: rowid is
//       detail=none, content='', columnsize=0);         --   recno * slots + part
//   CREATE TABLE search_folding(version TEXT NOT NULL); -- one row: how the
//                                                       --   text was folded
//
// A part is a field or a memo (fields first, in declared order) or the
// record's details, after the memos. Its row holds the part's text folded
// (rt::folded), and where the text has a run of at least seven digits among
// blanks, hyphens, dots, slashes, parentheses or a plus (a phone number),
// those digits again as one word. The table keeps no copy of the text
// (content=''): a part's row is taken out with the text it was put in with,
// which is the text stored in the record. A file whose index is missing or
// was folded otherwise has an invalid key file; the key rebuild indexes
// every record again.
//
// Another program may write the records and details too (the sqlite3 tool,
// an older version of this one). Triggers note what such a write changed
// before the index follows it, so that the index row can still be taken out
// with the very text it was put in with:
//
//   CREATE TABLE search_stale(rowid INTEGER PRIMARY KEY, -- an index row's id
//       was);                                          -- the text it holds
//                                                      --   (NULL: none)
//
// one row for each part of a record another program added, changed or
// deleted, holding the part's text as it was before the first such write
// (INSERT OR IGNORE). The driver's own connection runs no triggers: it
// keeps the index itself. A write of the driver first brings the index up
// to date from these rows (with the file's lock held) and empties the
// table; a search takes their records as candidates until then. A file
// whose triggers or table are missing has an invalid key file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/file_decl.h"

namespace rt::textindex {

constexpr const char* kTable = "search";
constexpr const char* kVersionTable = "search_folding";

// Record parts a file declares: its fields, then its memos, then the
// details.
std::size_t partCount(const FileDecl& d);
// The rowids of one record's parts: recno * slots + part.
std::int64_t slots(const FileDecl& d);
// Whether the part is searched.
bool searched(const FileDecl& d, std::size_t part);
// The text of the folding and parts the index was made with.
std::string version(const FileDecl& d);
// The statements that make the index empty in the schema `prefix` ("" or
// "\"f1\"."). FTS5 merges the segments it writes once 8 of a level are
// there instead of 4: a large transaction (an import, a rename's cascade)
// rewrites its rows about half as often, and a search looks up a word in at
// most 7 segments of each level.
std::string schemaSql(const FileDecl& d, const std::string& prefix);
// The declaration of the index table as sqlite_schema holds it.
std::string tableSql();

constexpr const char* kStaleTable = "search_stale";
// The table of another program's writes and the triggers that fill it, as
// (type, name, sql) in the form sqlite_schema holds them: the records'
// triggers, and with `details` those of the details table.
struct SchemaObject {
    const char* type;
    std::string name, sql;
};
std::vector<SchemaObject> staleSchema(const FileDecl& d, bool details);
// The statements that make them anew in the schema `prefix`, after dropping
// any of the same names.
std::string staleSql(const FileDecl& d, const std::string& prefix, bool details);
// The details' triggers (and the table they write), where missing: for a
// details table added to a file that has the rest.
std::string detailsTriggersSql(const FileDecl& d, const std::string& prefix);
// The part of an index row and the record it belongs to.
inline std::size_t partOf(const FileDecl& d, std::int64_t rowid) {
    return static_cast<std::size_t>(rowid % slots(d));
}
inline std::int64_t recordOf(const FileDecl& d, std::int64_t rowid) {
    return rowid / slots(d);
}

// The index's text of a part's stored text (blank when it has none).
void appendDocument(std::string_view stored, std::string& out);

// The words of a search, folded; blanks part them.
std::vector<std::string> words(std::string_view text);
// Words of fewer characters are not in the index: they are looked for in
// the records themselves.
constexpr std::size_t kIndexedWord = 3;
bool indexed(std::string_view foldedWord);
// The index's query for the parts that may hold the word: all of its
// trigrams.
std::string matchExpression(std::string_view foldedWord);
// Whether every word is in one of the documents.
bool holdsAll(const std::vector<std::string>& documents, const std::vector<std::string>& words);

}  // namespace rt::textindex
