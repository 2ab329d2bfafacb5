// The PC display character set (code page 437): the glyph table behind the
// PC codes. The program's text is Unicode (unicode.h); these mappings show a
// text file's bytes that are not UTF-8, and the controls in data, as their
// PC glyphs, every one of the 256 included (the smileys, arrows and
// box-drawing lines of 0x01 to 0x1F and 0x7F too). decodeUtf8 and
// appendUtf8 are the one UTF-8 coder of the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rt {

// The Unicode character shown for a CP437 byte. 0x00 shows as a blank.
char32_t cp437ToUnicode(std::uint8_t c);

// The CP437 byte for a Unicode character, or nothing when CP437 lacks it.
std::optional<std::uint8_t> unicodeToCp437(char32_t u);

// CP437 text to UTF-8 (every byte has a glyph, so this cannot fail). With
// controls=true the bytes 0x09, 0x0A, 0x0C and 0x0D pass as the ASCII
// controls they are (for text files), else every byte becomes its glyph.
std::string cp437ToUtf8(std::string_view cp437, bool controls = false);

// UTF-8 text to CP437. Returns false when the text is not valid UTF-8 or holds
// a character CP437 lacks; `out` then holds what could be converted, each
// offending character replaced by '?'. ASCII controls pass through unchanged.
bool utf8ToCp437(std::string_view utf8, std::string& out);
std::string utf8ToCp437(std::string_view utf8);  // lenient form of the above

// Decodes one UTF-8 character from the front of `s`; returns its length in
// bytes (0 when `s` is empty, and 1 with U+FFFD for an invalid sequence).
std::size_t decodeUtf8(std::string_view s, char32_t& out);
void appendUtf8(std::string& out, char32_t u);
// Writes the UTF-8 of `u` (at most 4 bytes) at `out`; returns the end.
char* encodeUtf8(char* out, char32_t u);

// Upper case in CP437: ASCII letters and the accented letters. Letters that
// have an upper-case form in the set take it (ä -> Ä); the others take their
// plain capital (â -> A), as the PC's own upper-casing does.
std::uint8_t cp437Upper(std::uint8_t c);
std::string cp437Upper(std::string_view s);

}  // namespace rt
