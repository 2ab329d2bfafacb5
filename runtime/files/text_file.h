// The line-by-line reader of plain text files, on which the viewer reads a
// report or any other text file. It streams: one buffer of the file is in
// memory at a time, whatever the file's size.
//
// A file opens for reading only and denies nothing to others, so a file the
// user may read opens even when it is read-only or another program writes it.
// Lines end at LF, CRLF or a lone CR; the end is not part of the line, and a
// last line without an end is a line all the same. A form feed and every
// other byte stay in the line as they are: the text is bytes (UTF-8 from our
// own reports), and lineToScreen turns a line into the text to show.
//
// A line holds at most kLineChars characters. A longer line is cut: line()
// keeps its first kLineChars characters, while length() and characters()
// tell the whole line's size, so the caller sees that it was cut; the next
// read starts at the next line.
//
// Every operation returns its outcome and also leaves it as the pending
// error (file_error.h): 0 on success, kNoFile (2) for a file that does not
// exist, kEndOfFile when a read finds no further line, kNotOpen, and the
// system's error otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/file_error.h"

namespace rt {

class TextFile {
  public:
    static constexpr std::size_t kLineChars = 255;

    TextFile() = default;
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Opens `name` (trailing blanks do not count) at its first line.
    Status open(std::string_view name);
    Status close();
    bool isOpen() const { return fd_ >= 0; }

    // The file's size in bytes now; -1 when it cannot be told.
    std::int64_t size();

    // Starts again at the first line.
    Status rewind();
    // Goes on at the line that starts at `offset` (one offset() gave).
    Status seek(std::uint64_t offset);

    // Reads the next line; kEndOfFile when there is none.
    Status next();

    // The line read last: its bytes (at most kLineChars characters), its
    // whole length in bytes and in characters (a byte that is not UTF-8
    // counts as one character), and the byte offset at which it starts.
    const std::string& line() const { return line_; }
    std::size_t length() const { return length_; }
    std::size_t characters() const { return characters_; }
    std::uint64_t offset() const { return offset_; }

  private:
    bool fill();  // false at the end of the file or on an error (in readError_)

    int fd_ = -1;
    std::string name_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0, end_ = 0;
    std::uint64_t nextOffset_ = 0;  // file offset of buffer_[pos_]
    int readError_ = 0;
    std::string line_;
    std::size_t length_ = 0, characters_ = 0;
    std::uint64_t offset_ = 0;
};

// A line of a text file as the text to show, in UTF-8: a UTF-8 line stays as
// it is; a line that is not valid UTF-8 is taken to be PC text, each byte its
// PC glyph. Control bytes show as their PC glyphs either way (a tab as ○),
// so that nothing in a file reaches the terminal as a control; a form feed
// alone stays, as the page break it is.
std::string lineToScreen(std::string_view line);

}  // namespace rt
