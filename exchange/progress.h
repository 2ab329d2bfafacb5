// The progress bar of a long import: drawn on the report (a terminal) once
// the work has taken a second, at most ten times a second, and wiped at the
// end. Nothing is drawn when the report is not a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>

namespace exchange {

class Progress {
  public:
    // `total` bytes to read; 0 when unknown (standard input), and then the
    // bar shows the count of contacts alone.
    Progress(std::ostream& out, bool terminal, std::uint64_t total);
    ~Progress() { finish(); }
    void update(std::uint64_t bytesDone, long contacts);
    void finish();

  private:
    std::ostream& out_;
    bool on_;
    std::uint64_t total_;
    std::chrono::steady_clock::time_point start_, last_;
    bool drawn_ = false;
};

}  // namespace exchange
