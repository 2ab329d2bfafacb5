/*
 * Fills a record's fields and memos with one character chosen by the mode.
 */
#include "runtime/files/driver.h"
#include "runtime/text/fixed.h"

namespace rt {
namespace {

char32_t fillFor(int mode) {
    // Any negative mode gives the lowest character and any positive one the highest, not only -1
    // and 1.
    return mode == kClearBlank ? U' ' : (mode < 0 ? kLowestChar : kHighestChar);
}

void fillChars(char32_t* p, std::size_t n, char32_t c) {
    for (std::size_t i = 0; i < n; ++i) p[i] = c;
}

}  // namespace

void clearFields(char* buffer, std::span<const FieldDecl> fields, int mode) {
    // The offset counts bytes, the length char32_t characters.
    for (const auto& f : fields)
        fillChars(reinterpret_cast<char32_t*>(buffer + f.offset), f.length, fillFor(mode));
}

void clear(const FileDecl& f, int mode) {
    clearFields(f.buffer, f.fields, mode);
    for (const auto& m : f.memos) fillChars(m.buffer, m.length, fillFor(mode));
    // The lowest and highest values position a key; they leave the lines.
    if (mode == kClearBlank && f.details && f.details->buffer) f.details->buffer->clear();
}

}  // namespace rt
