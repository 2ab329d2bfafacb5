// The list engine's cursor over a keyed record file: it walks one key of one
// file through the record-file driver, reading each record into the file's
// record buffer, and answers the engine's positions with the driver's
// position texts. The browses create one for their file and key and call its
// endOfRange() from their range check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/files/driver.h"
#include "runtime/files/file_decl.h"
#include "runtime/screen/list_cursor.h"

class KeyedCursor : public rt::ListCursor {
  public:
    KeyedCursor(rt::Driver& driver, const rt::FileDecl& file, const rt::KeyDecl& key);

    bool next() override;
    bool previous() override;
    void readAhead(std::size_t records) override { driver_.readAhead(file_, records); }
    bool rejected() const override { return rejected_; }
    std::string position() const override;
    bool reset(const std::string& position) override;
    bool locate() override;
    std::string keyValue() const override;
    void setKeyValue(std::string_view value) override;
    bool watched() override;
    bool changed() override;
    int changeDescriptor() override { return driver_.changeDescriptor(); }

    // The record just read lies outside the list: the driver's end of range,
    // and the engine shows the list ending before it.
    void endOfRange();

  private:
    char32_t* keyChars() const;

    rt::Driver& driver_;
    const rt::FileDecl& file_;
    const rt::KeyDecl& key_;
    const rt::FieldDecl& keyField_;
    bool rejected_ = false;
    bool counted_ = false;
    std::uint64_t changes_ = 0;
};
