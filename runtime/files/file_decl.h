// File declarations: the constant table that describes a keyed record file
// (its name, field prefix, fields, keys, memos, details and record buffer)
// and that is
// handed with every operation to the record-file driver. The procedures keep
// one static declaration per data file; the driver reads nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace rt {

// A record buffer is a struct of Fixed<N> fields: each field is its N
// characters, one char32_t each.
struct FieldDecl {
    const char* name;     // the prefix, a colon and the field: "PRE:FIELD"
    std::size_t offset;   // in bytes, from offsetof on the record struct
    std::size_t length;   // in characters
    const char* picture;  // display picture as declared, "" when none
};

// Key flags: bit 0 allows duplicate values; bit 2 is set on every key of the
// program's files and carries no behaviour of its own here.
inline constexpr std::uint16_t kKeyDuplicates = 0x0001;
inline constexpr std::uint16_t kKeyFlag2 = 0x0004;

struct KeyDecl {
    const char* name;                     // "PRE:KEY"
    std::span<const int> components;      // field numbers, counted from 1
    std::uint16_t flags;
    bool unique() const { return (flags & kKeyDuplicates) == 0; }
};

struct MemoDecl {
    const char* name;    // "PRE:MEMO"
    std::size_t length;  // in characters
    char32_t* buffer;    // the file's memo buffer, `length` characters
};

// Details: any number of (label, value) lines a record, in order, kept
// beside the record. The buffer holds a record's lines once the driver has
// read them (readDetails), or as the procedure sets them for a new record.
struct DetailLine {
    std::string label, value;  // UTF-8
    bool operator==(const DetailLine&) const = default;
};

struct DetailsDecl {
    const char* name;  // "PRE:DETAILS"
    std::vector<DetailLine>* buffer;
};

// The text a file's search finds: the fields and memos it names, by number
// (fields from 1, then the memos after them), or every one when it names
// none, and the details. A file with such a declaration keeps a search
// index of that text.
struct SearchDecl {
    std::span<const int> parts;
};

struct FileDecl {
    const char* name;    // up to 8 upper-case characters
    const char* prefix;  // "PRE"
    std::size_t recordLength;  // in bytes: sizeof the record struct
    std::span<const FieldDecl> fields;
    std::span<const KeyDecl> keys;
    std::span<const MemoDecl> memos;
    char* buffer;           // the file's global record buffer
    std::uint8_t attributes;  // file-level flag bits as declared
    const DetailsDecl* details = nullptr;  // none when the file keeps no details
    const SearchDecl* search = nullptr;  // no search index when null
};

}  // namespace rt
