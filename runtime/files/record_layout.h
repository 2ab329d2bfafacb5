// What every engine of the record-file driver stores for a declared file,
// described from the declaration alone: the columns of the record (the
// fields, then the memos, each by its name without the prefix), a sort-key
// column and its indexes for every key, and the record of the collation the
// sort keys were formed by. Each engine spells them in its own SQL.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "runtime/files/file_decl.h"
#include "runtime/text/collation.h"

namespace rt {

// A name in SQL: quoted, a quote in it doubled.
std::string quotedName(const std::string& name);

// A column of the record: a field or a memo, and its declared length.
struct ColumnDecl {
    std::string name;
    std::size_t length = 0;
    bool memo = false;
};
// The fields, then the memos.
std::vector<ColumnDecl> recordColumns(const FileDecl& d);
// The record's columns quoted, one after the other: "F1","F2",...,"M1".
std::string columnList(const FileDecl& d);

// The column of a key's sort key: sk_<KEY>.
std::string sortKeyColumn(const KeyDecl& k);
// The index of every key on (sort key, record number), ix_<KEY>, and the
// unique index of a unique key on the sort key, ux_<KEY>; `table`, when
// given, comes between: ix_<table>_<KEY>.
std::string keyIndexName(const KeyDecl& k, const std::string& table = {});
std::string uniqueIndexName(const KeyDecl& k, const std::string& table = {});
// The declared key that `key` is (by address, else by name); -1 when none.
int keyIndexOf(const FileDecl& d, const KeyDecl& key);

// The record of the collation a file's sort keys were formed by: its
// locale and the collator's version.
inline constexpr const char* kCollationTable = "collation";
struct CollationRecord {
    std::string locale, version;
};
// A new file is keyed in the station's collation.
const Collator& newFileCollator();
// The collation a file's keys are formed in: its recorded locale, else the
// station's. The keys are invalid (formed again by the rebuild) when none is
// recorded or the record names another version of the collator.
const Collator& keyedCollator(const CollationRecord* recorded, bool& keysInvalid);

}  // namespace rt
