/*
 * Redraws a single line in place: update begins each drawing with a carriage return, and finish
 * erases what was drawn.
 */
#include "exchange/progress.h"

#include <string>

namespace exchange {

Progress::Progress(std::ostream& out, bool terminal, std::uint64_t total)
    : out_(out), on_(terminal), total_(total), start_(std::chrono::steady_clock::now()),
      last_(start_) {}

void Progress::update(std::uint64_t bytesDone, long contacts) {
    if (!on_) return;
    auto now = std::chrono::steady_clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(100))
        return;
    last_ = now;
    std::string bar = "\r";
    if (total_ > 0) {
        constexpr int kWidth = 40;
        // Clamped so that filled cannot pass kWidth and the count of dots cannot go below zero; 50
        // of 200 bytes gives 10 marks and 25%.
        std::uint64_t done = bytesDone > total_ ? total_ : bytesDone;
        int filled = static_cast<int>(done * kWidth / total_);
        bar += "[" + std::string(static_cast<std::size_t>(filled), '#') +
               std::string(static_cast<std::size_t>(kWidth - filled), '.') + "] " +
               std::to_string(done * 100 / total_) + "% ";
    }
    bar += std::to_string(contacts) + " contacts";
    out_ << bar << std::flush;
    drawn_ = true;
}

// Clearing drawn_ makes a repeated call, such as the destructor's, write nothing.
void Progress::finish() {
    if (!drawn_) return;
    out_ << "\r\x1b[K" << std::flush;
    drawn_ = false;
}

}  // namespace exchange
