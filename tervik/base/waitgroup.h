// WaitGroup: waits for a set of tasks to finish (Go's sync.WaitGroup). The owner calls Add before
// starting tasks, each task calls Done when it ends, and Wait blocks until all have.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tervik {

class WaitGroup {
 public:
  // Adds `delta` (which may be negative) to the count of running tasks. The count must not go
  // below zero; that is a programming error and aborts.
  void Add(std::int64_t delta);

  // Add(-1).
  void Done() { Add(-1); }

  // Blocks until the count is zero.
  void Wait();

  // Blocks until the count is zero or `timeout` passes; returns whether it reached zero.
  template <typename Rep, typename Period>
  bool WaitFor(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] { return count_ == 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::int64_t count_ = 0;  // guarded by mu_
};

}  // namespace tervik
