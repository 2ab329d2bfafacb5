// Small text helpers the readers and writers share: UTF-8 checks, ASCII case
// and blanks, and conversion from a named character set to UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace exchange {

bool validUtf8(std::string_view s);
// Characters (code points) in valid UTF-8 text.
std::size_t utf8Length(std::string_view s);
// The first `n` characters of UTF-8 text, and what follows them.
std::string_view utf8Prefix(std::string_view s, std::size_t n);

// Text of the input as a message shows it: control characters (C0, DEL and
// C1) and bytes that are not UTF-8 as \xNN, so that nothing of a file reaches
// the terminal as a command of its own; past `maxChars` characters it is cut,
// and "..." says so.
std::string printable(std::string_view s, std::size_t maxChars = std::string_view::npos);

std::string lowerAscii(std::string_view s);
std::string upperAscii(std::string_view s);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
// Without blanks, tabs and line ends at either end.
std::string_view trim(std::string_view s);
std::vector<std::string> split(std::string_view s, std::string_view separator);

// Converts text in `charset` (as a vCard names it: "ISO-8859-1",
// "windows-1252" ...; any of ICU's converters) to UTF-8. False when the set
// is unknown or the text is not valid in it.
bool toUtf8(std::string_view text, const std::string& charset, std::string& out);

// The encoding ICU's charset detection finds most likely for text that is
// not UTF-8 ("ISO-8859-1", "Shift_JIS" ...); empty when it finds none.
std::string guessCharset(std::string_view sample);
// "WHAT is not UTF-8 text", with the --charset that would read it, as
// ICU's detection guesses it from `sample`.
std::string notUtf8(const std::string& what, std::string_view sample);

}  // namespace exchange
