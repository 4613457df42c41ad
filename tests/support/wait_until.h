// Waiting for a condition in tests and test programs: poll it every 10 ms, for a bounded time.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace korvex::testing {

// Polls `done` every 10 ms for at most `limit`; whether it became true.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace korvex::testing
