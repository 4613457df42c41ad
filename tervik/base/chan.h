// Chan<T>: a bounded queue between tasks, with Go channel semantics where they matter here:
// non-blocking TrySend/TryRecv for producers that must never block (a full queue is the
// caller's to count and drop), blocking Send/Recv that give up when a context ends, and Close,
// after which receivers drain what is queued and then see ErrChanClosed.
//
// A Chan is a shared handle: copies refer to the same queue. Select waits on several channels
// and signals at once. Capacity is at least 1 (there are no unbuffered channels).
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "tervik/base/context.h"
#include "tervik/base/error.h"
#include "tervik/base/waiter.h"

namespace tervik {

// Error from Send on a closed channel, and from Recv on a closed channel with nothing left.
extern const Error ErrChanClosed;  // "channel closed"

namespace detail {
template <typename T>
class RecvCase;
}  // namespace detail

template <typename T>
class Chan {
 public:
  // An open channel holding at most `capacity` values (0 counts as 1).
  explicit Chan(std::size_t capacity) : state_(std::make_shared<State>(capacity)) {}

  // Queues `v` if there is room and the channel is open; otherwise returns false and leaves `v`
  // untouched (the rvalue overload moves from `v` only on success).
  bool TrySend(T&& v) const { return state_->tryPush(std::move(v)); }
  // Copies `v` in only when it is queued, so a full channel costs no copy.
  bool TrySend(const T& v) const { return state_->tryPush(v); }

  // Queues `v`, waiting while the channel is full. Returns ErrChanClosed if the channel is or
  // becomes closed first, or ctx.Err() if `ctx` ends first. When room and the end of `ctx`
  // arrive together, the value is queued.
  Error Send(const Context& ctx, T v) const {
    if (state_->tryPush(std::move(v))) return Error();
    Error result;
    auto attempt = [&] {
      bool closed = false;
      if (state_->tryPush(std::move(v), &closed)) return true;
      if (closed) {
        result = ErrChanClosed;
        return true;
      }
      if (Error err = ctx.Err()) {
        result = err;
        return true;
      }
      return false;
    };
    waitOn(ctx, state_->sendWaiters, attempt);
    return result;
  }

  // The oldest queued value, if any.
  std::optional<T> TryRecv() const {
    std::optional<T> out;
    state_->tryPop(out);
    return out;
  }

  // The oldest queued value, waiting while the channel is empty. Returns ErrChanClosed once
  // the channel is closed and drained, or ctx.Err() if `ctx` ends first. Queued values are
  // preferred over the end of `ctx`.
  // Takes up to out.size() queued values at once, oldest first, and returns how many: one lock
  // for a whole burst. Each value is swapped with what `out` held there, which stays in the
  // queue's storage until a later send replaces it. A consumer that hands its spent values back
  // this way lets the producer free (and so reuse) their memory on its own thread.
  std::size_t TryRecvSwap(std::span<T> out) const { return state_->tryPopSwap(out); }

  Result<T> Recv(const Context& ctx) const {
    std::optional<T> out;
    bool closed = state_->tryPop(out);
    if (out) return std::move(*out);
    if (closed) return Fail(ErrChanClosed);
    Error err;
    auto attempt = [&] {
      if (state_->tryPop(out)) return true;  // closed and drained
      if (out) return true;
      err = ctx.Err();
      return static_cast<bool>(err);
    };
    waitOn(ctx, state_->recvWaiters, attempt);
    if (out) return std::move(*out);
    return Fail(err ? err : ErrChanClosed);
  }

  // Closes the channel and wakes every waiting sender and receiver. Later calls do nothing.
  void Close() const { state_->close(); }

  // Whether Close has been called (values may still be queued).
  bool Closed() const {
    std::lock_guard lock(state_->mu);
    return state_->closed;
  }

  // Queued values now.
  std::size_t Len() const {
    std::lock_guard lock(state_->mu);
    return state_->count;
  }

  // Maximum queued values.
  std::size_t Cap() const { return state_->slots.size(); }

  // Same channel.
  friend bool operator==(const Chan& a, const Chan& b) { return a.state_ == b.state_; }

 private:
  template <typename>
  friend class detail::RecvCase;

  struct State {
    explicit State(std::size_t capacity) : slots(capacity == 0 ? 1 : capacity) {}

    // Moves or copies `v` in when there is room, leaving it untouched otherwise; sets *closed
    // when the channel is closed.
    template <typename U>
    bool tryPush(U&& v, bool* closedOut = nullptr) {
      std::lock_guard lock(mu);
      if (closed) {
        if (closedOut) *closedOut = true;
        return false;
      }
      if (count == slots.size()) return false;
      slots[(head + count) % slots.size()].emplace(std::forward<U>(v));
      ++count;
      recvWaiters.NotifyAll();
      return true;
    }

    // Moves the oldest value into `out` if there is one; returns true when the channel is
    // closed and empty (nothing will ever come).
    bool tryPop(std::optional<T>& out) {
      std::lock_guard lock(mu);
      if (count == 0) return closed;
      out.emplace(std::move(*slots[head]));
      slots[head].reset();
      head = (head + 1) % slots.size();
      --count;
      sendWaiters.NotifyAll();
      return false;
    }

    std::size_t tryPopSwap(std::span<T> out) {
      std::lock_guard lock(mu);
      std::size_t n = 0;
      for (; n < out.size() && count > 0; ++n) {
        // A slot emptied by tryPop holds nothing; one emptied by a swap keeps a spent value.
        std::swap(*slots[head], out[n]);
        head = (head + 1) % slots.size();
        --count;
      }
      if (n > 0) sendWaiters.NotifyAll();
      return n;
    }

    void close() {
      std::lock_guard lock(mu);
      if (closed) return;
      closed = true;
      recvWaiters.NotifyAll();
      sendWaiters.NotifyAll();
    }

    std::mutex mu;
    std::vector<std::optional<T>> slots;  // ring buffer; guarded by mu
    std::size_t head = 0;                 // guarded by mu
    std::size_t count = 0;                // guarded by mu
    bool closed = false;                  // guarded by mu
    detail::WaiterList recvWaiters;       // hear about values and Close
    detail::WaiterList sendWaiters;       // hear about room and Close
  };

  template <typename F>
  void waitOn(const Context& ctx, detail::WaiterList& list, F& attempt) const {
    detail::WatchPoint points[2] = {{&state_->mu, &list}, {}};
    std::size_t n = 1;
    if (ctx.CanEnd()) points[n++] = ctx.Done().WatchPoint();
    detail::WaitAny(std::span<const detail::WatchPoint>(points, n), attempt, std::nullopt);
  }

  std::shared_ptr<State> state_;
};

}  // namespace tervik
