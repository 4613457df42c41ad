// One piece of background work that hands exactly one result back to the thread that started it:
// the work runs on a thread of its own with a context that can be cancelled, and the owner picks
// the result up without waiting (Poll), as the window's periodic tick does. Everything the window
// does that may block runs through it: opening a connection or a replay file, closing a session,
// stopping a recording, message transactions, downloads, raw imports and PPK jobs.
//
// Not for work that reports more than once; progress goes through the task progress model
// (status/task_progress.h).
#pragma once

#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "tervik/base/chan.h"
#include "tervik/base/context.h"

namespace tervik {

template <typename T>
class BackgroundTask {
 public:
  BackgroundTask() = default;
  // Cancels the work and waits for its thread; a result not yet taken is dropped.
  ~BackgroundTask() { Cancel(); }
  BackgroundTask(const BackgroundTask&) = delete;
  BackgroundTask& operator=(const BackgroundTask&) = delete;

  // Starts `work` on a thread of its own with a context that Cancel ends. Only one run at a
  // time: a run whose result was not taken is cancelled and waited for first.
  void Start(std::function<T(const tervik::Context&)> work) {
    Cancel();
    auto [ctx, cancel] = tervik::WithCancel(tervik::Context::Background());
    cancel_ = std::move(cancel);
    result_.emplace(1);
    thread_ = std::jthread([work = std::move(work), ctx = ctx, queue = *result_]() mutable {
      queue.TrySend(work(ctx));
    });
  }

  // From Start until the result has been taken.
  bool Running() const { return result_.has_value(); }

  // The result once it has arrived (handed out once), without waiting.
  std::optional<T> Poll() {
    if (!result_) return std::nullopt;
    std::optional<T> out = result_->TryRecv();
    if (out) finished();
    return out;
  }

  // Waits for the result; for the window's shutdown, after the message loop has ended.
  std::optional<T> Wait() {
    if (!result_) return std::nullopt;
    auto out = result_->Recv(tervik::Context::Background());
    finished();
    if (!out) return std::nullopt;
    return std::move(*out);
  }

  // Ends the work's context and waits for its thread; the result is dropped.
  void Cancel() { finished(); }

  // Asks the work to stop without waiting; its result still comes through Poll.
  void Stop() const {
    if (cancel_) cancel_();
  }

 private:
  // Ends the context (harmless once the work is done), forgets the result and joins the thread.
  void finished() {
    if (cancel_) cancel_();
    result_.reset();
    if (thread_.joinable()) thread_.join();
    cancel_ = nullptr;
  }

  std::optional<tervik::Chan<T>> result_;
  tervik::CancelFunc cancel_;
  std::jthread thread_;
};

}  // namespace tervik
