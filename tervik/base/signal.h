// Signal: a latch raised once, for "this has happened" between tasks (a context ended, a task
// stopped, a link closed). Waiting is cheap and any number of tasks may wait.
//
// A Signal is a shared handle: copies refer to the same latch, so tasks capture it by value.
// Select can wait on a Signal together with channels.
#pragma once

#include <chrono>
#include <memory>

#include "tervik/base/waiter.h"

namespace tervik {

class Signal {
 public:
  // A new latch, not raised.
  Signal();

  // Raises the latch and wakes every waiter. Returns true for the call that raised it, false if
  // it was already raised.
  bool Raise() const;

  // Whether Raise has been called.
  bool IsRaised() const;

  // Blocks until raised.
  void Wait() const;

  // Blocks until raised or `timeout` passes; returns IsRaised().
  template <typename Rep, typename Period>
  bool WaitFor(std::chrono::duration<Rep, Period> timeout) const {
    return WaitUntil(std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout));
  }

  // Blocks until raised or `deadline` passes; returns IsRaised().
  bool WaitUntil(std::chrono::steady_clock::time_point deadline) const;

  // Same latch.
  friend bool operator==(const Signal& a, const Signal& b) { return a.state_ == b.state_; }

  // For Select and Chan: where a Waiter registers to hear about Raise.
  detail::WatchPoint WatchPoint() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tervik
