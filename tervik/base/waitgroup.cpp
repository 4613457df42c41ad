/*
 * Keeps a task count under a mutex. Add wakes every waiter when the count reaches zero and aborts
 * on a negative count, and Wait blocks until zero.
 */
#include "tervik/base/waitgroup.h"

#include <cstdio>
#include <cstdlib>

namespace tervik {

void WaitGroup::Add(std::int64_t delta) {
  std::lock_guard lock(mu_);
  count_ += delta;
  if (count_ < 0) {
    std::fputs("tervik: negative WaitGroup counter\n", stderr);
    std::abort();
  }
  if (count_ == 0) cv_.notify_all();
}

void WaitGroup::Wait() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return count_ == 0; });
}

}  // namespace tervik
