// Internal wake-up machinery behind Signal, Chan and Select: one waiting task watches several
// sources at once without polling.
//
// A waiting task owns a Waiter and adds it to the WaiterList of every source it watches (each
// list guarded by its source's mutex). A source that changes state notifies every Waiter on its
// list while holding its mutex; the task then re-checks its sources. Because the Waiter is
// registered before the first check, a change between a check and the wait still leaves the
// Waiter notified, so no wake-up is lost. Removal also takes the source's mutex, so a source never
// touches a Waiter after the task has left.
//
// Lock order: a source's mutex, then a Waiter's own mutex. Only one source mutex is ever held.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "tervik/base/function_ref.h"

namespace tervik::detail {

using SteadyTime = std::chrono::steady_clock::time_point;

class Waiter {
 public:
  // Marks the Waiter notified and wakes its task.
  void Notify();

  // Blocks until notified or `deadline` passes (no deadline: until notified). Returns true when
  // notified, and clears the notification.
  bool Wait(std::optional<SteadyTime> deadline);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool notified_ = false;
};

// The Waiters watching one source. Guarded by the source's mutex.
class WaiterList {
 public:
  void Add(Waiter* w) { waiters_.push_back(w); }
  void Remove(Waiter* w);
  void NotifyAll();
  std::size_t Size() const { return waiters_.size(); }

 private:
  std::vector<Waiter*> waiters_;
};

// One source a task can watch: its mutex and the list that mutex guards.
struct WatchPoint {
  std::mutex* mu;
  WaiterList* list;
};

// Calls `attempt` until it returns true, sleeping between calls until one of `points` notifies.
// Returns false when `deadline` passed first (after one last attempt).
bool WaitAny(std::span<const WatchPoint> points, FunctionRef<bool()> attempt,
             std::optional<SteadyTime> deadline);

}  // namespace tervik::detail
