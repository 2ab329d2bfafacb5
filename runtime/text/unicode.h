// Characters: the program's inner text is Unicode code points after NFC
// normalisation; text crosses every boundary (terminal, text files, reports,
// the database) as UTF-8. These are the two directions of that mapping and
// the normalisation between them.
#pragma once

#include <string>
#include <string_view>

namespace rt {

// UTF-8 to code points. A byte that does not start a valid sequence becomes
// U+FFFD, so that text from another tool stays visible, never dropped.
std::u32string fromUtf8(std::string_view utf8);
// Code points to UTF-8; a code point that is not a character (a surrogate, or
// beyond U+10FFFF) is written as U+FFFD.
std::string toUtf8(std::u32string_view text);

// The NFC form of the text: "e" with a combining acute becomes "é".
std::u32string nfc(std::u32string_view text);
// UTF-8 in, NFC code points out.
std::u32string fromUtf8Nfc(std::string_view utf8);

// True for a character that NFC leaves as it is whatever stands around it:
// it neither decomposes, nor joins the character before it, nor is a mark
// that could be reordered. A text of such characters only is in NFC, and
// NFC never joins it to the text before it.
bool nfcInert(char32_t c);

// The text without its trailing blanks.
inline std::u32string_view trimRight(std::u32string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == U' ') --n;
    return s.substr(0, n);
}

}  // namespace rt
