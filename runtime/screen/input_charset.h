// Typing in a terminal whose locale is not UTF-8: its bytes are in the
// locale's character set (ü arrives as 0xFC in ISO-8859-1), turned into
// UTF-8 here before the input decoder reads them. Escape sequences are
// ASCII in every such set and pass as they are.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace rt {

class CharsetToUtf8 {
  public:
    // `charset` as nl_langinfo(CODESET) names it.
    explicit CharsetToUtf8(const char* charset);
    ~CharsetToUtf8();
    CharsetToUtf8(const CharsetToUtf8&) = delete;
    CharsetToUtf8& operator=(const CharsetToUtf8&) = delete;

    // False when the C library cannot convert from that set.
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // The bytes as UTF-8. A character cut off at the end of `bytes` waits
    // for the rest in the next call; a byte that is no character of the set
    // is dropped.
    std::string convert(std::string_view bytes);

  private:
    iconv_t cd_;
    std::string pending_;
};

// True for a character set whose bytes the terminal input takes as UTF-8:
// UTF-8 itself, and ASCII (the C locale), whose terminals mostly send
// UTF-8 all the same.
bool inputIsUtf8(const char* charset);

}  // namespace rt
