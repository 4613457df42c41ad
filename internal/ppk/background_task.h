// One piece of work on a task of its own whose single result the window's periodic tick picks up
// without waiting: the raw import and the PPK jobs run this way. Destroying it cancels the work
// and waits for the task to end (closing the window waits for every such task).
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "tervik/base/context.h"

namespace korvex::ppk {

template <typename T>
class backgroundTask {
 public:
  explicit backgroundTask(std::function<T(const tervik::Context&)> work) {
    auto [ctx, cancel] = tervik::WithCancel(tervik::Context::Background());
    cancel_ = std::move(cancel);
    thread_ = std::jthread([this, ctx, work = std::move(work)] {
      T result = work(ctx);
      std::lock_guard lock(mu_);
      result_ = std::move(result);
    });
  }
  backgroundTask(const backgroundTask&) = delete;
  backgroundTask& operator=(const backgroundTask&) = delete;
  ~backgroundTask() { cancel_(); }

  // Asks the work to stop; its result still comes through Take.
  void Cancel() const { cancel_(); }

  // The result, exactly once, after the work has ended; nothing before and after that.
  std::optional<T> Take() {
    std::lock_guard lock(mu_);
    if (!result_ || taken_) return std::nullopt;
    taken_ = true;
    return std::move(result_);
  }

 private:
  tervik::CancelFunc cancel_;
  std::mutex mu_;
  std::optional<T> result_;
  bool taken_ = false;
  std::jthread thread_;  // last: joined before the fields it writes go away
};

}  // namespace korvex::ppk
