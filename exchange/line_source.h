// The physical lines of an input file (or standard input), one at a time,
// with their numbers: what every reader of the exchange formats reads from.
// A UTF-8 byte-order mark at the start of the file is dropped. One line can
// be handed back, so that a reader may look at a line before it decides.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace exchange {

class LineSource {
  public:
    // Reads `file`, which stays the caller's. `name` is used in messages.
    LineSource(std::FILE* file, std::string name);
    ~LineSource();
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;

    // The next line with its line end ("\n" or "\r\n"; none on a last line
    // without one). False at the end of the file or on a read error.
    bool next(std::string& line);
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

  private:
    std::FILE* file_;
    std::string name_;
    char* buf_ = nullptr;
    std::size_t cap_ = 0;
    std::string last_;
    std::vector<std::string> first_lines_;  // kept for rewind()
    std::size_t replay_ = 0;                // next kept line to read again
    bool replaying_ = false;
    bool again_ = false;
    bool first_ = true;
    bool failed_ = false;
    long line_ = 0;
    std::uint64_t bytes_ = 0;
};

// The line without its line end.
std::string_view withoutLineEnd(std::string_view line);

}  // namespace exchange
