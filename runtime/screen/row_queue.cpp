#include "runtime/screen/row_queue.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace rt {

bool RowQueue::append(std::string_view row) {
    try {
        std::size_t at = rows_.size();
        rows_.resize(at + width_, ' ');
        std::memcpy(rows_.data() + at, row.data(), std::min(row.size(), width_));
    } catch (const std::bad_alloc&) {
        rows_.resize(count_ * width_);
        error_ = "Not enough memory";
        return false;
    }
    ++count_;
    return true;
}

std::string_view RowQueue::get(std::size_t n) const {
    if (n < 1 || n > count_) return {};
    return {rows_.data() + (n - 1) * width_, width_};
}

void RowQueue::put(std::size_t n, std::string_view row) {
    if (n < 1 || n > count_) return;
    char* p = rows_.data() + (n - 1) * width_;
    std::memset(p, ' ', width_);
    std::memcpy(p, row.data(), std::min(row.size(), width_));
}

void RowQueue::clear() {
    std::vector<char>().swap(rows_);
    count_ = 0;
}

}  // namespace rt
