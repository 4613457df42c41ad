// Context: Go's context.Context for tasks. A context ends when it is cancelled, when its deadline
// passes, or when its parent ends; Done() is then raised and Err() says why. Blocking operations
// take a context so that ending it stops them (Chan::Send/Recv, Select, link reads).
//
// Contexts are shared handles: copies refer to the same context. A default-constructed Context
// is Background(), which never ends. A child keeps its parent alive; a parent only refers
// weakly to its children, and a child removes itself from its parent (and its deadline from the
// shared timer) when cancelled or destroyed, so contexts that are dropped without being
// cancelled do not pile up. All deadlines are served by one shared timer task.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "tervik/base/duration.h"
#include "tervik/base/error.h"
#include "tervik/base/signal.h"

namespace tervik {

// Err() of a context that was cancelled, directly or through a parent.
extern const Error ErrCanceled;  // "context canceled"
// Err() of a context whose deadline passed, directly or through a parent.
extern const Error ErrDeadlineExceeded;  // "context deadline exceeded"

namespace detail {
struct ContextState;
}

class Context {
 public:
  // Background().
  Context();

  // The root context: never ends, no deadline.
  static Context Background();

  // Raised when the context ends. Background's is never raised.
  Signal Done() const;

  // No error while the context runs; afterwards ErrCanceled or ErrDeadlineExceeded (the same
  // values, so callers may compare with ==).
  Error Err() const;

  // When the context will end by deadline (its own or an ancestor's), if it has one.
  std::optional<std::chrono::steady_clock::time_point> Deadline() const;

  // Whether the context can end at all (false only for Background), so waits can skip it.
  bool CanEnd() const;

  friend bool operator==(const Context& a, const Context& b) { return a.state_ == b.state_; }

 private:
  explicit Context(std::shared_ptr<detail::ContextState> state) : state_(std::move(state)) {}
  friend struct detail::ContextState;
  std::shared_ptr<detail::ContextState> state_;
};

// Ends a context with ErrCanceled (if it has not ended yet). Safe to call more than once and
// from any task.
using CancelFunc = std::function<void()>;

// A child of `parent` that also ends when the returned CancelFunc is called.
std::pair<Context, CancelFunc> WithCancel(const Context& parent);

// A child of `parent` that also ends with ErrDeadlineExceeded at `deadline` (at once if it has
// passed). If the parent ends earlier anyway, this is WithCancel.
std::pair<Context, CancelFunc> WithDeadline(const Context& parent,
                                            std::chrono::steady_clock::time_point deadline);

// WithDeadline(parent, now + timeout).
std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Duration timeout);

// Runs `fn` once, on a task of its own, after `ctx` ends (at once if it has ended). The returned
// function cancels that: it returns true when it prevented `fn` from running, false when `fn`
// has already been started or the call was already stopped. Used to close a link when its
// context ends, which wakes the reads blocked on it.
std::function<bool()> AfterFunc(const Context& ctx, std::function<void()> fn);

namespace detail {

// How many live children `ctx` tracks, and how many deadlines the shared timer holds: for tests
// that check cancelled contexts leave nothing behind.
std::size_t ContextChildCount(const Context& ctx);
std::size_t PendingDeadlines();

}  // namespace detail
}  // namespace tervik
