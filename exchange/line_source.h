// The physical lines of an input file (or standard input), one at a time,
// with their numbers: what every reader of the exchange formats reads from.
// Lines come as UTF-8: a file in another encoding is converted on the way
// (ICU's converters), a UTF-16 file by its byte-order mark, any other one by
// the character set the caller names. A byte-order mark at the start of the
// file is dropped. One line can be handed back, so that a reader may look
// at a line before it decides. No line is held longer than kMaxLine bytes,
// however long it is in the file: the rest of a longer one is read past, not
// kept, so that a hostile file cannot make the import's memory grow with it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

struct UConverter;

namespace exchange {

class LineSource {
  public:
    // Reads `file`, which stays the caller's. `name` is used in messages.
    // `charset` names the file's encoding; empty is UTF-8, or UTF-16 when
    // the file begins with its byte-order mark.
    LineSource(std::FILE* file, std::string name, std::string charset = {});
    ~LineSource();
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;

    // The next line with its line end ("\n" or "\r\n"; none on a last line
    // without one, nor on a line cut at kMaxLine). False at the end of the
    // file or on a read error.
    bool next(std::string& line);
    // The line last read was longer than kMaxLine bytes and holds only its
    // first kMaxLine; quotesCut() counts the double quotes of what was
    // read past, for a reader that must know where a quoted field ends.
    bool cut() const { return last_.cut; }
    std::size_t quotesCut() const { return last_.quotesCut; }
    // No card or row of a real file comes near it.
    static constexpr std::size_t kMaxLine = std::size_t{1} << 20;
    // The line last read is read again by the next call of next().
    void pushBack();
    // Starts the file again from its first line: only while no more than
    // kRewindLines lines have been read (a format is found from the first
    // few), so that standard input can be read this way too. False after.
    bool rewind();
    static constexpr std::size_t kRewindLines = 16;

    long lineNumber() const { return line_; }  // of the line last read
    const std::string& name() const { return name_; }
    std::uint64_t bytesRead() const { return bytes_; }
    bool failed() const { return failed_; }  // a read error ended the file
    // Why the file ended early: it could not be read, or it is not text of
    // its encoding. Empty while it has not.
    const std::string& failure() const { return failure_; }
    // The encoding the lines were converted from; empty for UTF-8.
    const std::string& converted() const { return charset_; }

  private:
    bool fill();  // more of the file into text_; false at its end
    bool convert(const char* data, std::size_t size, bool flush);
    void fail(std::string why);

    std::FILE* file_;
    std::string name_;
    std::string charset_;
    void appendUtf8(const char16_t* s, std::size_t n);
    UConverter* from_ = nullptr;
    char32_t high_ = 0;  // a high surrogate whose low one is still to come
    std::string text_;   // UTF-8 read ahead, from pos_ on
    std::size_t pos_ = 0;
    bool eof_ = false;
    struct Line {
        std::string text;
        bool cut = false;
        std::size_t quotesCut = 0;
    };
    // Reads past the rest of a line cut at kMaxLine.
    void passLongLine(std::size_t from);
    Line last_;
    std::vector<Line> first_lines_;  // kept for rewind()
    std::size_t replay_ = 0;                // next kept line to read again
    bool replaying_ = false;
    bool again_ = false;
    bool first_ = true;
    bool failed_ = false;
    std::string failure_;
    long line_ = 0;
    std::uint64_t bytes_ = 0;
};

// The line without its line end.
std::string_view withoutLineEnd(std::string_view line);

// True when ICU has a converter of this name.
bool knownCharset(const std::string& name);

}  // namespace exchange
