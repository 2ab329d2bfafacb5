/*
 * Converts between record buffers of fixed-width, blank-padded characters and the trimmed UTF-8 of
 * the database, and forms sort keys from the same buffers. Texts run fields first, then memos, and
 * longTexts relies on that order to find each declared length. Key forming trims as storing does,
 * so trailing blanks never affect the order.
 */
#include "runtime/files/record_text.h"

#include <cstdint>
#include <cstring>

#include "runtime/files/driver.h"
#include "runtime/text/fixed.h"
#include "runtime/text/strings.h"
#include "runtime/text/unicode.h"

namespace rt {

std::string unprefixed(const char* name) {
    const char* colon = std::strchr(name, ':');
    // Only the first colon ends the prefix: "A:B:C" gives "B:C".
    return colon ? colon + 1 : name;
}

std::u32string charsAt(const char* p, std::size_t len) {
    std::u32string out(len, U' ');
    // Copied bytewise, since a field may start at an address not aligned for char32_t.
    std::memcpy(out.data(), p, len * kCharBytes);
    return out;
}

std::string storedText(const char* p, std::size_t len) {
    // A record buffer holds its characters in place: read them there.
    if (reinterpret_cast<std::uintptr_t>(p) % alignof(char32_t) == 0)
        return toUtf8(trimRight(std::u32string_view(reinterpret_cast<const char32_t*>(p), len)));
    return toUtf8(trimRight(charsAt(p, len)));
}

void decodeInto(std::string_view utf8, char* out, std::size_t len) {
    if (reinterpret_cast<std::uintptr_t>(out) % alignof(char32_t) == 0) {
        assignUtf8(reinterpret_cast<char32_t*>(out), len, utf8);
        return;
    }
    // An unaligned field is filled in an aligned scratch string, then copied over whole, padding
    // included.
    std::u32string chars(len, U' ');
    assignUtf8(chars.data(), len, utf8);
    std::memcpy(out, chars.data(), len * kCharBytes);
}

bool allChars(std::u32string_view v, char32_t c) {
    for (char32_t x : v)
        if (x != c) return false;
    // An empty view is no match, so a field of length zero is never taken for a positioning value.
    return !v.empty();
}

std::string_view withoutTrailingBlanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

std::vector<std::string> bufferTexts(const FileDecl& d) {
    std::vector<std::string> out;
    for (const auto& fd : d.fields) out.push_back(storedText(d.buffer + fd.offset, fd.length));
    for (const auto& m : d.memos)
        out.push_back(storedText(reinterpret_cast<const char*>(m.buffer), m.length));
    return out;
}

std::vector<Driver::LongText> Driver::longTexts(const FileDecl& d,
                                               const std::vector<std::string>& stored) {
    std::vector<LongText> out;
    // With another count of texts, positions would not match the declaration, so nothing is
    // reported.
    if (stored.size() != d.fields.size() + d.memos.size()) return out;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // Positions past the fields count into the memos: with 3 fields, i = 4 is memos[1].
        const std::size_t length =
            i < d.fields.size() ? d.fields[i].length : d.memos[i - d.fields.size()].length;
        if (std::size_t chars = charsBeyond(stored[i], length)) out.push_back({i, chars});
    }
    return out;
}

const std::string& sortKeyAboveAll() {
    static const std::string above(256, '\xFF');
    return above;
}

std::string blankRecord(const FileDecl& d) {
    // Bytes that belong to no field stay zero.
    std::string blank(d.recordLength, '\0');
    for (const auto& fd : d.fields) {
        const std::u32string b(fd.length, U' ');
        std::memcpy(blank.data() + fd.offset, b.data(), fd.length * kCharBytes);
    }
    return blank;
}

std::string formSortKey(const Collator& collator, const FileDecl& d, const KeyDecl& k,
                        const char* rec, bool positioning) {
    std::string out;
    bool first = true;
    for (int c : k.components) {
        // The separator is written even when the component adds nothing, so later components keep
        // their place in the key.
        if (!first) out += '\0';
        first = false;
        // Components number the fields from 1: c = 1 is fields[0].
        if (c < 1 || static_cast<std::size_t>(c) > d.fields.size()) continue;
        const FieldDecl& fd = d.fields[c - 1];
        std::u32string v = charsAt(rec + fd.offset, fd.length);
        if (positioning && allChars(v, kHighestChar)) {
            out += sortKeyAboveAll();
            continue;
        }
        // Adding no bytes leaves the key a prefix of those that have text here, and a prefix sorts
        // first.
        if (positioning && allChars(v, kLowestChar)) continue;
        collator.appendSortKey(toUtf8(trimRight(v)), out);
    }
    return out;
}

}  // namespace rt
