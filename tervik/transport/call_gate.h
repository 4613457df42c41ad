// The bookkeeping that lets one task close a link while others are inside calls on its handle:
// calls count themselves in, Close refuses new ones, wakes the waiting ones and releases the
// handle only once the last call has left (so its number cannot be reused under a reader).
// Shared by the POSIX descriptor stream and the Win32 overlapped stream.
#pragma once

#include <condition_variable>
#include <mutex>

#include "tervik/base/function_ref.h"

namespace tervik::transport::detail {

class CallGate {
 public:
  // One call inside the handle for its lifetime; false once the gate is closing.
  class Call {
   public:
    explicit Call(CallGate& gate) : gate_(gate) {
      std::lock_guard lock(gate_.mu_);
      entered_ = !gate_.closing_;
      if (entered_) ++gate_.active_;
    }
    ~Call() {
      if (!entered_) return;
      std::lock_guard lock(gate_.mu_);
      if (--gate_.active_ == 0 && gate_.closing_) gate_.idle_.notify_all();
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    explicit operator bool() const { return entered_; }

   private:
    CallGate& gate_;
    bool entered_ = false;
  };

  // Refuses new calls, runs `wake` on the first Close only, and waits until no call is inside.
  // The returned lock is held, so concurrent Closes release the handle one after the other.
  std::unique_lock<std::mutex> Close(FunctionRef<void()> wake) {
    std::unique_lock lock(mu_);
    if (!closing_) {
      closing_ = true;
      wake();
    }
    idle_.wait(lock, [&] { return active_ == 0; });
    return lock;
  }

 private:
  std::mutex mu_;
  std::condition_variable idle_;
  int active_ = 0;        // guarded by mu_
  bool closing_ = false;  // guarded by mu_
};

}  // namespace tervik::transport::detail
