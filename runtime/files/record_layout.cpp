/*
 * Turns a file declaration into the column, sort-key and index names of its table, and picks the
 * collator its keys are formed with. recordColumns and columnList both put fields before memos, so
 * a position in one is the same column in the other. Only columnList quotes its names; the rest
 * come back bare.
 */
#include "runtime/files/record_layout.h"

#include <cstring>

#include "runtime/files/record_text.h"

namespace rt {

std::string quotedName(const std::string& name) {
    std::string out = "\"";
    // Doubling keeps a quote from ending the name early: a"b becomes "a""b".
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::vector<ColumnDecl> recordColumns(const FileDecl& d) {
    std::vector<ColumnDecl> out;
    for (const auto& fd : d.fields) out.push_back({unprefixed(fd.name), fd.length, false});
    for (const auto& m : d.memos) out.push_back({unprefixed(m.name), m.length, true});
    return out;
}

std::string columnList(const FileDecl& d) {
    std::string out;
    for (const auto& fd : d.fields) out += (out.empty() ? "" : ",") + quotedName(unprefixed(fd.name));
    for (const auto& m : d.memos) out += "," + quotedName(unprefixed(m.name));
    return out;
}

std::string sortKeyColumn(const KeyDecl& k) {
    return "sk_" + unprefixed(k.name);
}

std::string keyIndexName(const KeyDecl& k, const std::string& table) {
    return "ix_" + (table.empty() ? std::string() : table + "_") + unprefixed(k.name);
}

std::string uniqueIndexName(const KeyDecl& k, const std::string& table) {
    return "ux_" + (table.empty() ? std::string() : table + "_") + unprefixed(k.name);
}

int keyIndexOf(const FileDecl& d, const KeyDecl& key) {
    for (std::size_t i = 0; i < d.keys.size(); ++i)
        if (&d.keys[i] == &key) return static_cast<int>(i);
    // A copy of a key declaration has another address, so the name decides; of two keys with one
    // name the first is found.
    for (std::size_t i = 0; i < d.keys.size(); ++i)
        if (std::strcmp(d.keys[i].name, key.name) == 0) return static_cast<int>(i);
    return -1;
}

const Collator& newFileCollator() {
    return Collator::forLocale(stationCollationLocale());
}

const Collator& keyedCollator(const CollationRecord* recorded, bool& keysInvalid) {
    const Collator& c = Collator::forLocale(recorded ? recorded->locale : stationCollationLocale());
    // The flag is only raised, never cleared, so the caller must set it to false beforehand. A
    // version mismatch still returns the collator of the recorded locale.
    if (!recorded || c.version() != recorded->version) keysInvalid = true;
    return c;
}

}  // namespace rt
