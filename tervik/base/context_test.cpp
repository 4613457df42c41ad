/*
 * Exercises the context tree end to end: cancellation flowing down to descendants but never up,
 * deadlines fired by the shared timer task, the cleanup that detail::ContextChildCount and
 * detail::PendingDeadlines expose, AfterFunc's once-only run on a detached task, and children
 * created while their parent is being cancelled. Each test builds its own contexts from
 * Background; only the timer is shared between tests, which is why the cleanup test measures
 * against a baseline.
 */
#include "tervik/base/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace tervik {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(Context, BackgroundNeverEnds) {
  Context bg = Context::Background();
  // A default Context and Background() hold the same static state, so they compare equal.
  EXPECT_EQ(bg, Context());
  EXPECT_FALSE(bg.Err());
  EXPECT_FALSE(bg.Deadline());
  EXPECT_FALSE(bg.CanEnd());
  // WaitFor returns false because Background's Done is never raised; the 1ms bound keeps the test
  // quick.
  EXPECT_FALSE(bg.Done().WaitFor(1ms));
  EXPECT_EQ(ErrCanceled.Text(), "context canceled");
  EXPECT_EQ(ErrDeadlineExceeded.Text(), "context deadline exceeded");
}

TEST(Context, CancelEndsItAndItsChildrenOnly) {
  auto [parent, cancelParent] = WithCancel(Context::Background());
  auto [child, cancelChild] = WithCancel(parent);
  auto [grandchild, cancelGrandchild] = WithCancel(child);
  auto [sibling, cancelSibling] = WithCancel(parent);

  // Cancelling the middle context ends it and, through its children list, the grandchild, while
  // the parent and the sibling keep running.
  cancelChild();
  EXPECT_EQ(child.Err(), ErrCanceled);
  EXPECT_EQ(grandchild.Err(), ErrCanceled);
  EXPECT_TRUE(grandchild.Done().IsRaised());
  EXPECT_FALSE(parent.Err());
  EXPECT_FALSE(sibling.Err());

  cancelParent();
  EXPECT_EQ(sibling.Err(), ErrCanceled);
  EXPECT_TRUE(sibling.Done().IsRaised());
  // The repeat does nothing, since cancel() returns at once when err is already set.
  cancelParent();  // idempotent
  cancelSibling();
  cancelGrandchild();

  // newChild reads the parent's err under the parent's lock and cancels the new child before
  // returning it.
  auto [late, cancelLate] = WithCancel(parent);  // a child of an ended context ends at once
  EXPECT_EQ(late.Err(), ErrCanceled);
  cancelLate();
}

TEST(Context, CancelFromAnotherTaskWakesWaiter) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  // The lambda holds its own copy of the CancelFunc; the jthread joins at the end of the test, and
  // the 10s bound below only guards against a hang.
  std::jthread canceller([cancel = cancel] {
    std::this_thread::sleep_for(20ms);
    cancel();
  });
  ASSERT_TRUE(ctx.Done().WaitFor(10s));
  EXPECT_EQ(ctx.Err(), ErrCanceled);
}

TEST(Context, DeadlineFiresAndPropagates) {
  auto [parent, cancelParent] = WithTimeout(Context::Background(), 30ms);
  auto [child, cancelChild] = WithCancel(parent);
  ASSERT_TRUE(parent.Deadline());
  // WithCancel copies the parent's deadline into the child.
  EXPECT_EQ(child.Deadline(), parent.Deadline());
  EXPECT_FALSE(child.Err());
  ASSERT_TRUE(child.Done().WaitFor(10s));
  // The timer runs a callback only once steady_clock has reached its queued time, so Done is never
  // raised early.
  EXPECT_GE(Clock::now(), *parent.Deadline());  // never early
  EXPECT_EQ(parent.Err(), ErrDeadlineExceeded);
  EXPECT_EQ(child.Err(), ErrDeadlineExceeded);
  // A later deadline under an earlier one keeps the earlier one.
  auto [later, cancelLater] = WithTimeout(parent, 1h);
  // The parent's deadline is earlier, so WithDeadline falls back to WithCancel, whose child is
  // created already ended with the parent's ErrDeadlineExceeded.
  EXPECT_EQ(later.Deadline(), parent.Deadline());
  EXPECT_EQ(later.Err(), ErrDeadlineExceeded);
  cancelParent();
  EXPECT_EQ(parent.Err(), ErrDeadlineExceeded);  // the first reason stays
}

TEST(Context, ManyDeadlinesFireThroughOneTimer) {
  std::vector<std::pair<Context, CancelFunc>> contexts;
  // Timeouts shrink from 60ms at i=0 to 3ms at i=19, so each new entry goes ahead of the queue's
  // head and makes the timer wake and look again.
  for (int i = 0; i < 20; ++i) contexts.push_back(WithTimeout(Context(), (20 - i) * 3ms));
  for (auto& [ctx, cancel] : contexts) {
    ASSERT_TRUE(ctx.Done().WaitFor(10s));
    EXPECT_EQ(ctx.Err(), ErrDeadlineExceeded);
  }
  // A deadline that has already passed ends the context inside WithDeadline, without scheduling
  // anything.
  auto [past, cancelPast] = WithDeadline(Context(), Clock::now() - 1s);
  EXPECT_EQ(past.Err(), ErrDeadlineExceeded);
}

TEST(Context, CancelAndDropLeaveNoRegistrations) {
  auto [parent, cancelParent] = WithCancel(Context());
  // The timer is one process-wide instance, so its counts are compared against this baseline.
  const std::size_t timersBefore = detail::PendingDeadlines();
  {
    std::vector<std::pair<Context, CancelFunc>> children;
    for (int i = 0; i < 50; ++i) children.push_back(WithTimeout(parent, 1h));
    EXPECT_EQ(detail::ContextChildCount(parent), 50u);
    EXPECT_EQ(detail::PendingDeadlines(), timersBefore + 50);
    // Each CancelFunc removes its child from the parent and cancels its timer entry, halving both
    // counts.
    for (int i = 0; i < 25; ++i) children[i].second();  // cancelled
    EXPECT_EQ(detail::ContextChildCount(parent), 25u);
    EXPECT_EQ(detail::PendingDeadlines(), timersBefore + 25);
  }  // the rest dropped without cancelling
  // Dropping the last Context and CancelFunc of each child runs ~ContextState, which removes it
  // from the parent and cancels its timer entry.
  EXPECT_EQ(detail::ContextChildCount(parent), 0u);
  EXPECT_EQ(detail::PendingDeadlines(), timersBefore);
  cancelParent();
}

TEST(Context, AfterFuncRunsOnceOnItsOwnTask) {
  // The functions hold their Signals by value: the detached task may still be inside Raise()
  // when the test ends.
  auto [ctx, cancel] = WithCancel(Context());
  Signal ran;
  auto calls = std::make_shared<std::atomic<int>>(0);
  auto runner = std::make_shared<std::thread::id>();
  auto stop = AfterFunc(ctx, [ran, calls, runner] {
    *runner = std::this_thread::get_id();
    ++*calls;
    ran.Raise();
  });
  Signal neverRan;
  auto stopped = AfterFunc(ctx, [neverRan] { neverRan.Raise(); });
  // The first stop finds the entry and removes it, returning true; the second finds nothing and
  // returns false.
  EXPECT_TRUE(stopped());
  EXPECT_FALSE(stopped());
  EXPECT_FALSE(ran.IsRaised());
  // cancel() takes afterFuncs out under the lock and starts each on a detached thread; the second
  // call returns early, so the function runs once.
  cancel();
  cancel();
  ASSERT_TRUE(ran.WaitFor(10s));
  EXPECT_NE(*runner, std::this_thread::get_id());
  // The entry left afterFuncs when cancel() took the map, so stop finds nothing to remove.
  EXPECT_FALSE(stop());  // already started
  EXPECT_FALSE(neverRan.WaitFor(20ms));
  EXPECT_EQ(calls->load(), 1);

  // On an ended context the function starts at once.
  Signal immediate;
  auto late = AfterFunc(ctx, [immediate] { immediate.Raise(); });
  EXPECT_TRUE(immediate.WaitFor(10s));
  // Nothing was registered on the ended context, so the returned function always reports false.
  EXPECT_FALSE(late());

  // Background cannot end: fn is never stored or run, and the returned function reports true on
  // its first call only.
  auto onBackground = AfterFunc(Context(), [] {});
  EXPECT_TRUE(onBackground());
}

TEST(Context, ConcurrentCancelAndChildCreation) {
  // Children created while the parent is being cancelled must all end: none may slip in after
  // the parent handed out its list.
  for (int round = 0; round < 50; ++round) {
    auto [parent, cancel] = WithCancel(Context());
    std::vector<Context> made[2];
    {
      // Each thread pushes into its own vector, so made needs no lock; the copied parent keeps its
      // state alive inside the thread.
      std::jthread a([&, parent = parent] {
        for (int i = 0; i < 20; ++i) made[0].push_back(WithCancel(parent).first);
      });
      std::jthread b([&, parent = parent] {
        for (int i = 0; i < 20; ++i) made[1].push_back(WithTimeout(parent, 1h).first);
      });
      // Whether newChild runs before or after cancel() takes the children list, the child is
      // either in that list or sees err and cancels itself; the jthreads join at the end of this
      // block, before any check.
      cancel();
    }
    for (auto& list : made) {
      // The 1h timeouts cannot have fired, so ErrCanceled can only come from the parent.
      for (const Context& c : list) ASSERT_EQ(c.Err(), ErrCanceled);
    }
  }
}

}  // namespace
}  // namespace tervik
