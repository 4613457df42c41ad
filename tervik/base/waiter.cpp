/*
 * Implements the Waiter handshake and WaitAny's loop of registering, attempting and sleeping.
 */
#include "tervik/base/waiter.h"

#include <algorithm>

namespace tervik::detail {

void Waiter::Notify() {
  {
    std::lock_guard lock(mu_);
    notified_ = true;
  }
  // Signals after releasing the mutex, so the woken thread need not block on it at once.
  cv_.notify_one();
}

bool Waiter::Wait(std::optional<SteadyTime> deadline) {
  std::unique_lock lock(mu_);
  if (deadline) {
    if (!cv_.wait_until(lock, *deadline, [&] { return notified_; })) return false;
  } else {
    cv_.wait(lock, [&] { return notified_; });
  }
  // Consumes the notification so the next Wait blocks until a new one arrives.
  notified_ = false;
  return true;
}

void WaiterList::Remove(Waiter* w) {
  auto it = std::find(waiters_.begin(), waiters_.end(), w);
  if (it != waiters_.end()) {
    *it = waiters_.back();
    waiters_.pop_back();
  }
}

void WaiterList::NotifyAll() {
  for (Waiter* w : waiters_) w->Notify();
}

bool WaitAny(std::span<const WatchPoint> points, FunctionRef<bool()> attempt,
             std::optional<SteadyTime> deadline) {
  // Fast path that skips registration when the first attempt succeeds.
  if (attempt()) return true;
  Waiter waiter;
  for (const WatchPoint& p : points) {
    std::lock_guard lock(*p.mu);
    p.list->Add(&waiter);
  }
  bool done = false;
  for (;;) {
    if (attempt()) {
      done = true;
      break;
    }
    if (!waiter.Wait(deadline)) {
      // Makes one last attempt after the deadline, in case a change raced with the timeout.
      done = attempt();
      break;
    }
  }
  // Removes the Waiter under each source's mutex before this stack object is destroyed.
  for (const WatchPoint& p : points) {
    std::lock_guard lock(*p.mu);
    p.list->Remove(&waiter);
  }
  return done;
}

}  // namespace tervik::detail
