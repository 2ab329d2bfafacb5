/*
 * Stores rows in a vector and raises the count only once a push has succeeded, so a failed append
 * leaves both unchanged.
 */
#include "runtime/screen/row_queue.h"

#include <new>
#include <utility>

#include "runtime/text/width.h"

namespace rt {

bool RowQueue::append(std::string_view row) {
    try {
        rows_.push_back(padCutCellsUtf8(row, width_));
    } catch (const std::bad_alloc&) {
        error_ = "Not enough memory";
        return false;
    }
    ++count_;
    return true;
}

bool RowQueue::appendFitted(std::string row) {
    try {
        rows_.push_back(std::move(row));
    } catch (const std::bad_alloc&) {
        error_ = "Not enough memory";
        return false;
    }
    ++count_;
    return true;
}

// The view points into the stored string: use it before the next append, put or clear.
std::string_view RowQueue::get(std::size_t n) const {
    if (n < 1 || n > count_) return {};
    return rows_[n - 1];
}

void RowQueue::put(std::size_t n, std::string_view row) {
    if (n < 1 || n > count_) return;
    rows_[n - 1] = padCutCellsUtf8(row, width_);
}

void RowQueue::clear() {
    // Swapping with an empty temporary frees the capacity, which the vector's own clear() would
    // keep.
    std::vector<std::string>().swap(rows_);
    count_ = 0;
}

}  // namespace rt
