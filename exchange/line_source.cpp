#include "exchange/line_source.h"

#include <cstdlib>
#include <string_view>

namespace exchange {

LineSource::LineSource(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}

LineSource::~LineSource() { std::free(buf_); }

bool LineSource::next(std::string& line) {
    if (again_) {
        again_ = false;
        ++line_;
        line = last_;
        return true;
    }
    if (replaying_) {
        if (replay_ < first_lines_.size()) {
            ++line_;
            last_ = first_lines_[replay_++];
            line = last_;
            return true;
        }
        replaying_ = false;
        first_lines_.clear();
        first_lines_.shrink_to_fit();
    }
    ssize_t n = getline(&buf_, &cap_, file_);
    if (n < 0) {
        failed_ = std::ferror(file_) != 0;
        return false;
    }
    bytes_ += static_cast<std::uint64_t>(n);
    std::string_view got(buf_, static_cast<std::size_t>(n));
    if (first_) {
        first_ = false;
        if (got.substr(0, 3) == "\xEF\xBB\xBF") got.remove_prefix(3);
    }
    ++line_;
    last_.assign(got);
    if (line_ <= static_cast<long>(kRewindLines)) first_lines_.push_back(last_);
    line = last_;
    return true;
}

bool LineSource::rewind() {
    if (line_ > static_cast<long>(kRewindLines) || replaying_) return false;
    again_ = false;
    replaying_ = true;
    replay_ = 0;
    line_ = 0;
    return true;
}

void LineSource::pushBack() {
    again_ = true;
    --line_;
}

std::string_view withoutLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace exchange
