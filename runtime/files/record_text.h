// What every engine of the record-file driver does alike with a record: a
// record buffer holds each field as its characters (one char32_t each), and
// a database column holds the field's text as UTF-8 without its trailing
// blanks. Sort keys are formed by the station, with ICU, from the fields of a
// key, so that every engine and every station orders a file alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/file_decl.h"
#include "runtime/text/collation.h"

namespace rt {

inline constexpr std::size_t kCharBytes = sizeof(char32_t);

// "PRE:FIELD" without its prefix: the column's name.
std::string unprefixed(const char* name);
// The `len` characters at `p` in a record or memo buffer.
std::u32string charsAt(const char* p, std::size_t len);
// A field's text as stored: UTF-8 without the trailing blanks.
std::string storedText(const char* p, std::size_t len);
// UTF-8 from the database into a blank-padded field of `len` characters, in
// NFC; every character another tool wrote is kept (cut to the field), a
// byte that is not UTF-8 shows as U+FFFD.
void decodeInto(std::string_view utf8, char* out, std::size_t len);
bool allChars(std::u32string_view v, char32_t c);
// Trailing blanks another tool stored are no change.
std::string_view withoutTrailingBlanks(std::string_view text);
// The texts the buffer and memos store, fields then memos.
std::vector<std::string> bufferTexts(const FileDecl& d);

// The sort key of a key's fields in the record `rec`, the components joined
// by a zero byte. When `positioning`, a field of the highest values binds
// above every stored key and one of the lowest values below.
std::string formSortKey(const Collator& collator, const FileDecl& d, const KeyDecl& k,
                        const char* rec, bool positioning);
// Binds above every stored sort key: only the noncharacter U+FFFF has a
// weight of 0xFF bytes, and no key field holds 128 of them.
const std::string& sortKeyAboveAll();
// A record of blank fields, whose keys are the lowest a value forms: every
// sort key below them is one no value forms (another tool's row written
// without its keys).
std::string blankRecord(const FileDecl& d);

}  // namespace rt
