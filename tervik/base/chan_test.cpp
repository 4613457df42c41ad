/*
 * Checks the channel's behaviour: order and capacity of the non-blocking calls, burst swaps, Close
 * draining, wake-ups on Close, context end and freed room, and a stress run with many threads.
 * Blocking calls use guard, so a lost wake-up fails the test instead of hanging it.
 */
#include "tervik/base/chan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tervik {
namespace {

using namespace std::chrono_literals;

// A context that fails a stuck test instead of hanging it.
Context guard() {
  // Static, so every test in the process shares one 30-second deadline.
  static auto ctx = WithTimeout(Context(), 30s);
  return ctx.first;
}

TEST(Chan, TryOpsKeepOrderAndCapacity) {
  Chan<std::string> ch(2);
  EXPECT_EQ(ch.Cap(), 2u);
  // The literal becomes a temporary string, which takes the rvalue overload.
  EXPECT_TRUE(ch.TrySend("a"));
  std::string b = "b";
  EXPECT_TRUE(ch.TrySend(b));
  std::string c = "c";
  EXPECT_FALSE(ch.TrySend(std::move(c)));
  EXPECT_EQ(c, "c");  // a refused value is left with the caller
  EXPECT_EQ(ch.Len(), 2u);
  EXPECT_EQ(ch.TryRecv(), "a");
  EXPECT_TRUE(ch.TrySend(std::move(c)));
  EXPECT_EQ(ch.TryRecv(), "b");
  EXPECT_EQ(ch.TryRecv(), "c");
  EXPECT_EQ(ch.TryRecv(), std::nullopt);
  // A capacity of 0 is raised to 1.
  EXPECT_EQ(Chan<int>(0).Cap(), 1u);
}

TEST(Chan, TryRecvSwapTakesABurstAndKeepsTheSpentValues) {
  Chan<std::string> ch(3);
  for (const char* v : {"a", "b", "c"}) ASSERT_TRUE(ch.TrySend(v));
  std::vector<std::string> burst = {"x", "y"};
  ASSERT_EQ(ch.TryRecvSwap(burst), 2u);
  // "x" and "y" are now in the freed slots; the burst is full, so only two of the three queued
  // values come out.
  EXPECT_EQ(burst, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ch.Len(), 1u);
  // The spent values sit in freed slots and never come out again: sends replace them.
  ASSERT_TRUE(ch.TrySend("d"));
  ASSERT_TRUE(ch.TrySend("e"));
  // "c", "d" and "e" fill all three slots.
  EXPECT_FALSE(ch.TrySend("f"));
  ASSERT_EQ(ch.TryRecvSwap(burst), 2u);
  EXPECT_EQ(burst, (std::vector<std::string>{"c", "d"}));
  EXPECT_EQ(ch.TryRecv(), "e");
  EXPECT_EQ(ch.TryRecvSwap(burst), 0u);
  EXPECT_EQ(ch.TryRecvSwap({}), 0u);
  ch.Close();
  // A closed, empty channel also yields 0, not an error.
  EXPECT_EQ(ch.TryRecvSwap(burst), 0u);
}

TEST(Chan, CloseDrainsThenReportsClosed) {
  Chan<std::unique_ptr<int>> ch(4);
  ASSERT_TRUE(ch.TrySend(std::make_unique<int>(1)));
  ASSERT_TRUE(ch.TrySend(std::make_unique<int>(2)));
  ch.Close();
  // A second Close changes nothing.
  ch.Close();
  EXPECT_TRUE(ch.Closed());
  EXPECT_FALSE(ch.TrySend(std::make_unique<int>(3)));
  EXPECT_EQ(ch.Send(guard(), std::make_unique<int>(3)), ErrChanClosed);
  // Values queued before Close are still delivered in order.
  EXPECT_EQ(**ch.Recv(guard()), 1);
  EXPECT_EQ(*ch.TryRecv().value(), 2);
  Result<std::unique_ptr<int>> last = ch.Recv(guard());
  ASSERT_FALSE(last.has_value());
  EXPECT_EQ(last.error(), ErrChanClosed);
  EXPECT_EQ(last.error().Text(), "channel closed");
}

TEST(Chan, CloseWakesBlockedReceiversAndSenders) {
  Chan<int> empty(1);
  Chan<int> full(1);
  ASSERT_TRUE(full.TrySend(0));
  Error recvErr, sendErr;
  {
    // Both threads are joined when the block ends. The 20 ms sleep gives them time to block first,
    // which the test depends on but the code does not enforce.
    std::jthread receiver([&] { recvErr = empty.Recv(guard()).error(); });
    std::jthread sender([&] { sendErr = full.Send(guard(), 1); });
    std::this_thread::sleep_for(20ms);
    empty.Close();
    full.Close();
  }
  EXPECT_EQ(recvErr, ErrChanClosed);
  EXPECT_EQ(sendErr, ErrChanClosed);
  EXPECT_EQ(full.TryRecv(), 0);  // what was queued before Close is still delivered
}

TEST(Chan, ContextEndWakesBlockedOperations) {
  Chan<int> ch(1);
  auto [ctx, cancel] = WithCancel(guard());
  Error recvErr;
  {
    std::jthread receiver([&, ctx = ctx] { recvErr = ch.Recv(ctx).error(); });
    std::this_thread::sleep_for(20ms);
    cancel();
  }
  EXPECT_EQ(recvErr, ErrCanceled);

  ASSERT_TRUE(ch.TrySend(1));
  auto [short_, cancelShort] = WithTimeout(guard(), 20ms);
  // The channel is full, so Send waits until the 20 ms deadline ends.
  EXPECT_EQ(ch.Send(short_, 2), ErrDeadlineExceeded);
  // A queued value wins over an ended context.
  EXPECT_EQ(*ch.Recv(short_), 1);
  // Once the channel is empty, the ended context is reported.
  EXPECT_EQ(ch.Recv(short_).error(), ErrDeadlineExceeded);
  cancelShort();
}

TEST(Chan, BlockedSenderResumesWhenRoomAppears) {
  Chan<int> ch(1);
  ASSERT_TRUE(ch.TrySend(1));
  // Starts as an error, so a sender that never finished fails the check below.
  Error sendErr = ErrChanClosed;
  {
    std::jthread sender([&] { sendErr = ch.Send(guard(), 2); });
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(*ch.Recv(guard()), 1);
  }
  EXPECT_FALSE(sendErr);
  EXPECT_EQ(ch.TryRecv(), 2);
}

TEST(Chan, ManyProducersAndConsumersLoseNothing) {
  // Capacity 1 maximises blocking on both sides, which is where lost wake-ups show.
  constexpr int kProducers = 4, kConsumers = 3, kPerProducer = 2000;
  Chan<int> ch(1);
  std::atomic<long long> sum{0};
  std::atomic<int> count{0};
  {
    std::vector<std::jthread> consumers;
    for (int c = 0; c < kConsumers; ++c) {
      consumers.emplace_back([&] {
        for (;;) {
          Result<int> v = ch.Recv(guard());
          if (!v) {
            EXPECT_EQ(v.error(), ErrChanClosed);
            return;
          }
          sum += *v;
          ++count;
        }
      });
    }
    {
      std::vector<std::jthread> producers;
      for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
          for (int i = 1; i <= kPerProducer; ++i) {
            // The values 1 to 8000 are each sent once. The inner block joins every producer, so
            // Close runs only after all sends have finished.
            ASSERT_FALSE(ch.Send(guard(), p * kPerProducer + i));
          }
        });
      }
    }
    ch.Close();
  }
  const long long n = kProducers * kPerProducer;
  EXPECT_EQ(count.load(), n);
  // 8000 values summing to 8000 × 8001 / 2 = 32,004,000 show that none was lost or delivered
  // twice.
  EXPECT_EQ(sum.load(), n * (n + 1) / 2);
  // A set guard error would mean some wait ran to the deadline instead of being woken.
  EXPECT_FALSE(guard().Err()) << "a wait hung until the guard deadline";
}

}  // namespace
}  // namespace tervik
