/*
 * Walks one key of one file for the list engine, handing reads and positions to the driver. Each
 * move clears rejected_ and endOfRange() sets it afterwards, so the flag speaks of the latest
 * record. The key value is read from and written to the record buffer, where locate() expects it.
 */
#include "browse/keyed_cursor.h"

#include <algorithm>
#include <cstring>

#include "runtime/text/strings.h"

// Components count from 1, fields from 0; only the key's first component serves as the key value.
KeyedCursor::KeyedCursor(rt::Driver& driver, const rt::FileDecl& file, const rt::KeyDecl& key)
    : driver_(driver),
      file_(file),
      key_(key),
      keyField_(file.fields[static_cast<std::size_t>(key.components[0] - 1)]) {}

bool KeyedCursor::next() {
    rejected_ = false;
    return driver_.next(file_).ok();
}

bool KeyedCursor::previous() {
    rejected_ = false;
    return driver_.previous(file_).ok();
}

std::string KeyedCursor::position() const {
    return driver_.position(file_, key_);
}

bool KeyedCursor::reset(const std::string& position) {
    rejected_ = false;
    return driver_.reset(file_, key_, position).ok();
}

bool KeyedCursor::locate() {
    rejected_ = false;
    return driver_.setAtValue(file_, key_).ok();
}

// The key field in the file's record buffer: its characters (see FieldDecl).
char32_t* KeyedCursor::keyChars() const {
    return reinterpret_cast<char32_t*>(file_.buffer + keyField_.offset);
}

std::string KeyedCursor::keyValue() const {
    return rt::toUtf8(std::u32string_view(keyChars(), keyField_.length));
}

void KeyedCursor::setKeyValue(std::string_view value) {
    rt::assignUtf8(keyChars(), keyField_.length, value);
}

void KeyedCursor::endOfRange() {
    driver_.endOfRange(file_);
    rejected_ = true;
}

bool KeyedCursor::watched() {
    if (!driver_.othersMayWrite(file_)) return false;
    if (!counted_) {
        changes_ = driver_.changeCount();
        counted_ = true;
    }
    return true;
}

// Each call moves the mark, so a change is reported once; watched() sets the first mark and has to
// come before.
bool KeyedCursor::changed() {
    const std::uint64_t now = driver_.changeCount();
    const bool changed = now != changes_;
    changes_ = now;
    return changed;
}
