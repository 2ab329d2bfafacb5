// Row queues: small in-memory lists of fixed-width texts (UTF-8, each row
// cut or padded to the queue's width in cells). A list field shows
// one; the list engine fills it with the visible page (and the heading rows
// before it), the viewer with the lines of a text file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

class RowQueue {
  public:
    explicit RowQueue(std::size_t width) : width_(width) {}

    std::size_t width() const { return width_; }
    std::size_t count() const { return count_; }

    // Appends a copy of `row`, cut or padded with blanks to the width in cells
    // (a wide character is never split). Returns
    // false (and keeps the queue as it was) when memory runs out; error()
    // then says why.
    bool append(std::string_view row);
    // As append, for a row already cut and padded to the width in cells
    // (padCutCellsUtf8 at width()): taken as it is, without a second pass.
    bool appendFitted(std::string row);
    // Entry n, counted from 1; empty when n is out of range.
    std::string_view get(std::size_t n) const;
    // Replaces entry n (from 1) when it exists.
    void put(std::size_t n, std::string_view row);
    // Empties the queue and gives its memory back.
    void clear();
    const std::string& error() const { return error_; }

  private:
    std::size_t width_;
    std::size_t count_ = 0;
    std::vector<std::string> rows_;
    std::string error_;
};

}  // namespace rt
