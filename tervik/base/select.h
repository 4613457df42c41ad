// Select: one task waits on several channels, signals and contexts at once and handles whichever
// is ready first, like Go's select statement (receive cases only).
//
//   Select sel;
//   sel.Recv(frames, [&](std::optional<Frame> f) { ... })   // nullopt: closed and drained
//      .Recv(commands, [&](std::optional<Command> c) { ... })
//      .Done(stopped, [&] { ... });
//   while (!ctx.Err()) sel.Wait(ctx);
//
// Each Wait runs exactly one ready case (or none, when it returns an error or times out). When
// several are ready the scan starts one case further on each call, so a busy source does not
// starve the others. A Select may be reused for any number of waits; the cases it holds keep
// their channels and signals alive.
//
// How it waits: the task registers one Waiter with every source, checks every case, and sleeps
// until a source notifies (see waiter.h); there is no polling and no wake-up is lost.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "tervik/base/chan.h"
#include "tervik/base/context.h"
#include "tervik/base/duration.h"
#include "tervik/base/error.h"
#include "tervik/base/signal.h"
#include "tervik/base/waiter.h"

namespace tervik {

namespace detail {
class SelectCase;
}

class Select {
 public:
  Select();
  ~Select();
  Select(Select&&) noexcept;
  Select& operator=(Select&&) noexcept;

  // A case that receives from `ch`: `onRecv(std::optional<T>)` gets the value, or nullopt once
  // the channel is closed and drained (that case then stays ready, as in Go).
  template <typename T, typename F>
  Select& Recv(const Chan<T>& ch, F onRecv);

  // A case that is ready once `signal` is raised; `onRaised()` runs then (on every Wait while it
  // stays raised).
  template <typename F>
  Select& Done(const Signal& signal, F onRaised);

  // A case that is ready once `ctx` has ended.
  template <typename F>
  Select& Done(const Context& ctx, F onDone) {
    return Done(ctx.Done(), std::move(onDone));
  }

  // Waits for a ready case and runs it.
  void Wait();

  // Waits for a ready case and runs it; returns ctx.Err() without running a case if `ctx` ends
  // first (a case that is ready at the same time wins).
  Error Wait(const Context& ctx);

  // Waits at most until `deadline` / for `timeout`; returns whether a case ran.
  bool WaitUntil(std::chrono::steady_clock::time_point deadline);
  bool WaitFor(Duration timeout);

  // Runs a case that is ready now, without waiting; returns whether one ran (Go's default case).
  bool Poll();

 private:
  bool run(const Context* ctx, std::optional<detail::SteadyTime> deadline, bool block,
           Error* ctxErr);

  std::vector<std::unique_ptr<detail::SelectCase>> cases_;
  std::size_t rotate_ = 0;
};

namespace detail {

// One case of a Select: where to listen, how to claim the event, and what to do with it.
class SelectCase {
 public:
  virtual ~SelectCase() = default;
  // The source to watch; false when the source can never become ready.
  virtual bool Point(WatchPoint& out) const = 0;
  // Claims the event if it is ready (takes the value out of a channel).
  virtual bool TryTake() = 0;
  // Runs the callback with what TryTake claimed.
  virtual void Fire() = 0;
};

template <typename T>
class RecvCase final : public SelectCase {
 public:
  template <typename F>
  RecvCase(Chan<T> ch, F&& fn) : ch_(std::move(ch)), fn_(std::forward<F>(fn)) {}

  bool Point(WatchPoint& out) const override {
    out = {&ch_.state_->mu, &ch_.state_->recvWaiters};
    return true;
  }
  bool TryTake() override {
    value_.reset();
    const bool closed = ch_.state_->tryPop(value_);
    return closed || value_.has_value();
  }
  void Fire() override {
    std::optional<T> v = std::move(value_);
    value_.reset();
    fn_(std::move(v));
  }

 private:
  Chan<T> ch_;
  std::function<void(std::optional<T>)> fn_;
  std::optional<T> value_;
};

class SignalCase final : public SelectCase {
 public:
  template <typename F>
  SignalCase(Signal signal, F&& fn) : signal_(std::move(signal)), fn_(std::forward<F>(fn)) {}

  bool Point(WatchPoint& out) const override {
    out = signal_.WatchPoint();
    return true;
  }
  bool TryTake() override { return signal_.IsRaised(); }
  void Fire() override { fn_(); }

 private:
  Signal signal_;
  std::function<void()> fn_;
};

}  // namespace detail

template <typename T, typename F>
Select& Select::Recv(const Chan<T>& ch, F onRecv) {
  cases_.push_back(std::make_unique<detail::RecvCase<T>>(ch, std::move(onRecv)));
  return *this;
}

template <typename F>
Select& Select::Done(const Signal& signal, F onRaised) {
  cases_.push_back(std::make_unique<detail::SignalCase>(signal, std::move(onRaised)));
  return *this;
}

}  // namespace tervik
