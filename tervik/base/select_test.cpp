/*
 * Tests Select within one task and across threads: which case runs, that sends from other threads
 * wake a blocked Wait, that concurrent producers are drained with no value lost or repeated, and
 * that rotating the scan start spreads the work when several cases are ready at once.
 */
#include "tervik/base/select.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tervik {
namespace {

using namespace std::chrono_literals;

TEST(Select, RunsTheReadyCase) {
  Chan<int> numbers(4);
  Chan<std::string> words(4);
  Signal stop;
  std::vector<std::string> seen;
  Select sel;
  sel.Recv(numbers, [&](std::optional<int> v) { seen.push_back(v ? std::to_string(*v) : "#"); })
      .Recv(words, [&](std::optional<std::string> w) { seen.push_back(w ? *w : "$"); })
      .Done(stop, [&] { seen.push_back("stop"); });

  // Nothing has been sent yet, so Poll runs no case and a short WaitFor times out.
  EXPECT_FALSE(sel.Poll());
  EXPECT_FALSE(sel.WaitFor(5ms));
  ASSERT_TRUE(words.TrySend("hello"));
  EXPECT_TRUE(sel.WaitFor(10s));
  ASSERT_TRUE(numbers.TrySend(7));
  EXPECT_TRUE(sel.Poll());
  numbers.Close();
  // After Close the numbers channel keeps yielding nullopt, recorded as "#"; stop was never
  // raised, so "stop" is absent.
  EXPECT_TRUE(sel.Poll());  // a closed channel is ready with nullopt
  EXPECT_EQ(seen, (std::vector<std::string>{"hello", "7", "#"}));

  // A separate Select that watches only stop, since in the first the closed channel is always
  // ready too and could win the scan.
  Select onlyStop;
  onlyStop.Done(stop, [&] { seen.push_back("stop"); });
  stop.Raise();
  onlyStop.Wait();
  EXPECT_EQ(seen.back(), "stop");
}

TEST(Select, WakesForAnySourceFromOtherTasks) {
  Chan<int> a(1), b(1);
  auto [ctx, cancel] = WithTimeout(Context(), 30s);
  std::vector<char> order;
  Signal tookB;
  Select sel;
  sel.Recv(a, [&](std::optional<int>) { order.push_back('a'); })
      .Recv(b, [&](std::optional<int>) {
        order.push_back('b');
        tookB.Raise();
      });
  // The feeder sends to b first and to a only after b's callback has raised tookB, which forces
  // the order b then a whatever the scan start is.
  std::jthread feeder([&] {
    std::this_thread::sleep_for(10ms);
    (void)b.TrySend(1);
    if (tookB.WaitFor(10s)) (void)a.TrySend(1);
  });
  ASSERT_FALSE(sel.Wait(ctx));
  ASSERT_FALSE(sel.Wait(ctx));
  EXPECT_EQ(order, (std::vector<char>{'b', 'a'}));

  // ending is a child of ctx, cancelled after 10ms while neither channel is fed, so Wait returns
  // ErrCanceled, no callback runs and order stays at two entries.
  auto [ending, cancelEnding] = WithCancel(ctx);
  std::jthread canceller([cancel = cancelEnding] {
    std::this_thread::sleep_for(10ms);
    cancel();
  });
  EXPECT_EQ(sel.Wait(ending), ErrCanceled);
  EXPECT_EQ(order.size(), 2u);
}

TEST(Select, OneConsumerDrainsSeveralProducersExactlyOnce) {
  constexpr int kPerChan = 3000;
  // Small capacities keep the producers blocking in Send, so the consumer's waits race with the
  // sends throughout.
  Chan<int> first(1), second(2);
  Signal stop;
  auto [ctx, cancel] = WithTimeout(Context(), 30s);
  std::set<int> got;
  bool stopped = false;
  Select sel;
  auto take = [&](std::optional<int> v) {
    if (v) {
      // A failed insert means the same value was taken twice.
      EXPECT_TRUE(got.insert(*v).second) << "duplicate " << *v;
    }
  };
  sel.Recv(first, take).Recv(second, take).Done(stop, [&] { stopped = true; });
  std::jthread p1([&] {
    for (int i = 0; i < kPerChan; ++i) ASSERT_FALSE(first.Send(ctx, i));
  });
  std::jthread p2([&] {
    for (int i = 0; i < kPerChan; ++i) ASSERT_FALSE(second.Send(ctx, kPerChan + i));
    stop.Raise();
  });
  // stop alone does not end the loop, since the other producer may still be sending; the loop
  // needs both stop and all 6000 values.
  while (!stopped || got.size() < 2 * kPerChan) {
    ASSERT_FALSE(sel.Wait(ctx)) << "stuck with " << got.size() << " values";
  }
  EXPECT_EQ(got.size(), 2u * kPerChan);
}

TEST(Select, FairWhenSeveralAreReady) {
  Chan<int> a(100), b(100);
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(a.TrySend(i));
    ASSERT_TRUE(b.TrySend(i));
  }
  int fromA = 0, fromB = 0;
  Select sel;
  sel.Recv(a, [&](std::optional<int>) { ++fromA; }).Recv(b, [&](std::optional<int>) { ++fromB; });
  // All 100 polls find both channels ready; rotation alternates the start between the two cases,
  // so each should get about 50, and the test asks for at least 25.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(sel.Poll());
  EXPECT_GE(fromA, 25);
  EXPECT_GE(fromB, 25);
}

}  // namespace
}  // namespace tervik
