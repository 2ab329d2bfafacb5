// Files as other versions and other programs leave them, made with the
// sqlite3 tool's own statements: the keys of the version before collated
// keys (upper-cased text, no record of a collation), sort keys as another
// program writes them, and a file's content without its keys, to compare a
// file before and after a rebuild.
#pragma once

#include <string>

#include "runtime/files/file_decl.h"

namespace kemtest {

// Statements that turn a file of this version into one as the version with
// text keys made it: the collation record gone, every sort key a TEXT
// column holding the upper-cased value, indexed as before.
std::string textKeyedSql(const rt::FileDecl& d);

// A query of every record's number, fields and memos, in record order.
std::string contentSql(const rt::FileDecl& d);

// The sort key a new file of this station stores for a UTF-8 value, as an
// SQL blob literal (X'...') for another program's writes, and as the hex
// digits the sqlite3 tool's hex() shows.
std::string sortKeyLiteral(const std::string& utf8);
std::string sortKeyHex(const std::string& utf8);

// Runs statements through the sqlite3 tool on `file`; returns what it prints.
std::string sqliteTool(const std::string& file, const std::string& statements);

// Damages the middle leaf page (in key order) of an index or table of
// `file`, as a bit flip on the disk would: its cell pointers point out of
// the page. The pages before and after it read as they did. Returns the
// page's number, 0 when the tree has fewer than three leaf pages.
int damageMiddleLeaf(const std::string& file, const std::string& tree);

}  // namespace kemtest
