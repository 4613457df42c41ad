#include "tervik/base/context.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tervik {

const Error ErrCanceled = Error::New("context canceled");
const Error ErrDeadlineExceeded = Error::New("context deadline exceeded");

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// The one task that fires every context deadline. Entries are removed when their context is
// cancelled or destroyed, so the queue holds only live deadlines.
class deadlineTimer {
 public:
  // Never destroyed: contexts may still be cancelled while static objects are torn down.
  static deadlineTimer& instance() {
    static deadlineTimer* timer = new deadlineTimer;
    return *timer;
  }

  std::uint64_t schedule(SteadyTime when, std::function<void()> fn) {
    std::lock_guard lock(mu_);
    const std::uint64_t id = nextId_++;
    const bool first = queue_.empty() || when < queue_.begin()->first.first;
    queue_.emplace(std::make_pair(when, id), std::move(fn));
    when_.emplace(id, when);
    if (first) cv_.notify_one();
    return id;
  }

  void cancel(std::uint64_t id) {
    std::function<void()> dropped;  // destroyed outside the lock: it may own a context
    std::lock_guard lock(mu_);
    auto it = when_.find(id);
    if (it == when_.end()) return;
    auto q = queue_.find({it->second, id});
    dropped = std::move(q->second);
    queue_.erase(q);
    when_.erase(it);
  }

  std::size_t pending() {
    std::lock_guard lock(mu_);
    return queue_.size();
  }

 private:
  deadlineTimer() : thread_([this] { run(); }) {}

  void run() {
    std::unique_lock lock(mu_);
    for (;;) {
      if (queue_.empty()) {
        cv_.wait(lock, [&] { return !queue_.empty(); });
        continue;
      }
      const SteadyTime next = queue_.begin()->first.first;
      if (std::chrono::steady_clock::now() < next) {
        // Woken early by an earlier deadline: look again. Cancelled entries do not wake the
        // task; at worst it wakes once for nothing.
        cv_.wait_until(lock, next,
                       [&] { return queue_.empty() || queue_.begin()->first.first < next; });
        continue;
      }
      auto it = queue_.begin();
      std::function<void()> fn = std::move(it->second);
      when_.erase(it->first.second);
      queue_.erase(it);
      // Callbacks cancel contexts, which takes their locks and may schedule or cancel timers.
      lock.unlock();
      fn();
      fn = nullptr;
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::pair<SteadyTime, std::uint64_t>, std::function<void()>> queue_;
  std::unordered_map<std::uint64_t, SteadyTime> when_;
  std::uint64_t nextId_ = 1;
  std::thread thread_;  // last, so it starts after the members it uses exist; never joined
};

std::atomic<std::uint64_t> nextContextId{1};

}  // namespace

namespace detail {

struct ContextState : std::enable_shared_from_this<ContextState> {
  const std::uint64_t id = nextContextId.fetch_add(1, std::memory_order_relaxed);
  const bool canEnd;
  const std::shared_ptr<ContextState> parent;  // null for Background and its direct children
  std::optional<SteadyTime> deadline;          // set before the state is shared
  Signal done;

  std::mutex mu;
  Error err;                                                                // guarded by mu
  std::unordered_map<std::uint64_t, std::weak_ptr<ContextState>> children;  // guarded by mu
  std::map<std::uint64_t, std::function<void()>> afterFuncs;                // guarded by mu
  std::uint64_t nextAfterFunc = 1;                                          // guarded by mu
  std::uint64_t timerId = 0;                                                // guarded by mu

  ContextState(bool canEnd, std::shared_ptr<ContextState> parent)
      : canEnd(canEnd), parent(std::move(parent)) {}

  ~ContextState() {
    // Dropped without being cancelled: leave nothing behind in the parent or the timer.
    if (parent) parent->removeChild(id);
    if (timerId != 0) deadlineTimer::instance().cancel(timerId);
  }

  static const std::shared_ptr<ContextState>& background() {
    static const auto* state =
        new std::shared_ptr<ContextState>(std::make_shared<ContextState>(false, nullptr));
    return *state;
  }

  static std::shared_ptr<ContextState> of(const Context& ctx) { return ctx.state_; }
  static Context wrap(std::shared_ptr<ContextState> state) { return Context(std::move(state)); }

  void removeChild(std::uint64_t childId) {
    std::lock_guard lock(mu);
    children.erase(childId);
  }

  // Ends this context and its descendants with `why`. The first call wins.
  void cancel(const Error& why, bool removeFromParent) {
    std::unordered_map<std::uint64_t, std::weak_ptr<ContextState>> endedChildren;
    std::map<std::uint64_t, std::function<void()>> funcs;
    std::uint64_t timer = 0;
    {
      std::lock_guard lock(mu);
      if (err) return;
      err = why;
      endedChildren.swap(children);
      funcs.swap(afterFuncs);
      timer = std::exchange(timerId, 0);
    }
    done.Raise();
    if (timer != 0) deadlineTimer::instance().cancel(timer);
    for (auto& [childId, weak] : endedChildren) {
      if (auto child = weak.lock()) child->cancel(why, false);
    }
    for (auto& [funcId, fn] : funcs) std::thread(std::move(fn)).detach();
    if (removeFromParent && parent) parent->removeChild(id);
  }

  // A new child of `parentState`, already ended if the parent has.
  static std::shared_ptr<ContextState> newChild(const std::shared_ptr<ContextState>& parentState,
                                                std::optional<SteadyTime> deadline) {
    auto child = std::make_shared<ContextState>(
        true, parentState->canEnd ? parentState : std::shared_ptr<ContextState>());
    child->deadline = deadline;
    if (!parentState->canEnd) return child;
    Error parentErr;
    {
      std::lock_guard lock(parentState->mu);
      parentErr = parentState->err;
      if (!parentErr) parentState->children.emplace(child->id, child);
    }
    if (parentErr) child->cancel(parentErr, false);
    return child;
  }

  CancelFunc cancelFunc() {
    return [self = shared_from_this()] { self->cancel(ErrCanceled, true); };
  }
};

std::size_t ContextChildCount(const Context& ctx) {
  auto state = ContextState::of(ctx);
  std::lock_guard lock(state->mu);
  return state->children.size();
}

std::size_t PendingDeadlines() { return deadlineTimer::instance().pending(); }

}  // namespace detail

using detail::ContextState;

Context::Context() : state_(ContextState::background()) {}

Context Context::Background() { return Context(); }

Signal Context::Done() const { return state_->done; }

Error Context::Err() const {
  std::lock_guard lock(state_->mu);
  return state_->err;
}

std::optional<SteadyTime> Context::Deadline() const { return state_->deadline; }

bool Context::CanEnd() const { return state_->canEnd; }

std::pair<Context, CancelFunc> WithCancel(const Context& parent) {
  auto parentState = ContextState::of(parent);
  auto child = ContextState::newChild(parentState, parentState->deadline);
  CancelFunc cancel = child->cancelFunc();
  return {ContextState::wrap(std::move(child)), std::move(cancel)};
}

std::pair<Context, CancelFunc> WithDeadline(const Context& parent, SteadyTime deadline) {
  auto parentState = ContextState::of(parent);
  if (parentState->deadline && *parentState->deadline <= deadline) return WithCancel(parent);
  auto child = ContextState::newChild(parentState, deadline);
  CancelFunc cancel = child->cancelFunc();
  if (std::chrono::steady_clock::now() >= deadline) {
    child->cancel(ErrDeadlineExceeded, true);
  } else {
    std::weak_ptr<ContextState> weak = child;
    std::lock_guard lock(child->mu);
    if (!child->err) {
      // Holding the child's lock keeps cancel() from missing the id; the timer cannot call
      // back into this lock before schedule() returns because it takes only its own lock.
      child->timerId = deadlineTimer::instance().schedule(deadline, [weak] {
        if (auto state = weak.lock()) state->cancel(ErrDeadlineExceeded, true);
      });
    }
  }
  return {ContextState::wrap(std::move(child)), std::move(cancel)};
}

std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Duration timeout) {
  return WithDeadline(parent, std::chrono::steady_clock::now() + timeout);
}

std::function<bool()> AfterFunc(const Context& ctx, std::function<void()> fn) {
  auto state = ContextState::of(ctx);
  if (!state->canEnd) {
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    return [stopped] { return !stopped->exchange(true); };
  }
  std::uint64_t funcId = 0;
  {
    std::lock_guard lock(state->mu);
    if (!state->err) {
      funcId = state->nextAfterFunc++;
      state->afterFuncs.emplace(funcId, std::move(fn));
    }
  }
  if (funcId == 0) {
    std::thread(std::move(fn)).detach();
    return [] { return false; };
  }
  return [state, funcId] {
    std::function<void()> removed;  // destroyed outside the lock
    std::lock_guard lock(state->mu);
    auto it = state->afterFuncs.find(funcId);
    if (it == state->afterFuncs.end()) return false;
    removed = std::move(it->second);
    state->afterFuncs.erase(it);
    return true;
  };
}

}  // namespace tervik
