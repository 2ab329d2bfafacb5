#include "browse/keyed_cursor.h"

#include <algorithm>
#include <cstring>

#include "runtime/text/strings.h"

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

std::string KeyedCursor::keyValue() const {
    return std::string(file_.buffer + keyField_.offset, keyField_.length);
}

void KeyedCursor::setKeyValue(std::string_view value) {
    std::string v = rt::padCut(value, keyField_.length);
    std::memcpy(file_.buffer + keyField_.offset, v.data(), keyField_.length);
}

void KeyedCursor::endOfRange() {
    driver_.endOfRange(file_);
    rejected_ = true;
}
