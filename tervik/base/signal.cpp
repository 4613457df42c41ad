/*
 * Implements Signal as a shared State: raised is the latch, and Raise sets it under mu and then
 * wakes both kinds of waiters, the Waiters registered through WatchPoint and the threads blocked
 * on cv in Wait or WaitUntil.
 */
#include "tervik/base/signal.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tervik {

struct Signal::State {
  std::mutex mu;
  std::condition_variable cv;
  detail::WaiterList waiters;  // guarded by mu
  std::atomic<bool> raised{false};
};

Signal::Signal() : state_(std::make_shared<State>()) {}

bool Signal::Raise() const {
  std::lock_guard lock(state_->mu);
  // Checking and setting under mu means exactly one Raise returns true, even when several race.
  if (state_->raised.load(std::memory_order_relaxed)) return false;
  state_->raised.store(true, std::memory_order_release);
  // Both notifications happen with mu held, so a waiter that found raised false under mu is
  // already registered or waiting and cannot miss the wake-up.
  state_->waiters.NotifyAll();
  state_->cv.notify_all();
  return true;
}

bool Signal::IsRaised() const { return state_->raised.load(std::memory_order_acquire); }

void Signal::Wait() const {
  // Once raised, the acquire load lets the wait return without taking the lock.
  if (IsRaised()) return;
  std::unique_lock lock(state_->mu);
  state_->cv.wait(lock, [&] { return state_->raised.load(std::memory_order_relaxed); });
}

bool Signal::WaitUntil(std::chrono::steady_clock::time_point deadline) const {
  if (IsRaised()) return true;
  std::unique_lock lock(state_->mu);
  // The predicate is checked again after each wake-up, so a spurious wake-up does not end the
  // wait; the result is the predicate's value when the wait ends.
  return state_->cv.wait_until(lock, deadline,
                               [&] { return state_->raised.load(std::memory_order_relaxed); });
}

detail::WatchPoint Signal::WatchPoint() const { return {&state_->mu, &state_->waiters}; }

}  // namespace tervik
