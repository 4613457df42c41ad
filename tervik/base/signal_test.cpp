/*
 * Tests Signal's latch (copies share it, only the first Raise returns true, waits return at once
 * afterwards), that one Raise wakes several blocked threads, and WaitGroup using a Signal as a
 * start gate.
 */
#include "tervik/base/signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tervik/base/waitgroup.h"

namespace tervik {
namespace {

using namespace std::chrono_literals;

TEST(Signal, RaisedOnceAndSharedByCopies) {
  Signal s;
  Signal copy = s;
  EXPECT_FALSE(copy.IsRaised());
  EXPECT_FALSE(s.WaitFor(1ms));
  EXPECT_TRUE(copy.Raise());
  EXPECT_FALSE(s.Raise());
  EXPECT_TRUE(s.IsRaised());
  // A zero timeout still succeeds, because WaitUntil checks IsRaised before any deadline.
  EXPECT_TRUE(s.WaitFor(0ms));
  s.Wait();
  EXPECT_FALSE(Signal() == s);
}

TEST(Signal, RaiseWakesEveryWaiter) {
  Signal s;
  std::atomic<int> woken{0};
  std::vector<std::jthread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&, i] {
      // Mix the plain and the timed wait; the timed one fails the test instead of hanging.
      if (i % 2 == 0) {
        if (s.WaitFor(10s)) ++woken;
      } else {
        s.Wait();
        ++woken;
      }
    });
  }
  // The sleep gives the waiters time to block before Raise; a waiter that starts late still
  // returns at once.
  std::this_thread::sleep_for(20ms);
  s.Raise();
  // Clearing the vector joins every jthread, so all increments are done before the count is read.
  waiters.clear();
  EXPECT_EQ(woken.load(), 4);
}

TEST(WaitGroup, WaitsForEveryTask) {
  WaitGroup wg;
  EXPECT_TRUE(wg.WaitFor(0ms));
  std::atomic<int> finished{0};
  std::vector<std::jthread> tasks;
  wg.Add(8);
  Signal go;
  for (int i = 0; i < 8; ++i) {
    tasks.emplace_back([&] {
      // Every task holds here until go is raised, so the group stays open and the 10ms WaitFor
      // below returns false.
      go.WaitFor(10s);
      ++finished;
      wg.Done();
    });
  }
  EXPECT_FALSE(wg.WaitFor(10ms));
  go.Raise();
  ASSERT_TRUE(wg.WaitFor(10s));
  EXPECT_EQ(finished.load(), 8);
  wg.Wait();
}

}  // namespace
}  // namespace tervik
