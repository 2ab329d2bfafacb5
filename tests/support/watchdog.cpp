/*
 * Runs a second thread that sleeps until the destructor reports the end or the limit passes.
 */
#include "tests/support/watchdog.h"

#include <cstdio>
#include <cstdlib>

namespace kemtest {

Watchdog::Watchdog(std::chrono::seconds limit, std::string what)
    : thread_([this, limit, what = std::move(what)] {
          std::unique_lock<std::mutex> lock(mutex_);
          // The predicate also catches an end reported before the wait began.
          if (done_.wait_for(lock, limit, [this] { return finished_; })) return;
          std::fprintf(stderr, "\nFAILED: still running after %lld s: %s\n",
                       static_cast<long long>(limit.count()), what.c_str());
          std::fflush(stderr);
          // Skips destructors and exit handlers, which could wait on the hung thread.
          std::_Exit(1);
      }) {}

Watchdog::~Watchdog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
    }
    done_.notify_all();
    thread_.join();
}

}  // namespace kemtest
