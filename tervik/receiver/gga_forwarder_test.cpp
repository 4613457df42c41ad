/*
 * Tests the GGA forwarder. It covers the position check, option validation and, over a receiver
 * fed by a scripted device, the send schedule, skipping, staleness, the first-failure rule, a
 * receiver stop during a send, and dropped frames discarding the latest GGA. The fixture's send
 * function records each line and its time, then runs a per-test behaviour. The tests poll the
 * statistics with Eventually because the forwarder runs on its own task.
 */
#include "tervik/receiver/gga_forwarder.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tervik/receiver/test_frames.h"
#include "tervik/receiver/test_link.h"

namespace tervik::receiver {
namespace {

using namespace std::chrono_literals;
using testing::NMEALine;
using testing::ToBytes;

std::string GGABody(std::string_view lat = "4807.038", std::string_view ns = "N",
                    std::string_view lon = "01131.000", std::string_view ew = "E",
                    std::string_view quality = "1") {
  // Builds 15 comma-separated fields, the last two empty, just above the validator's minimum of
  // more than 14.
  return fmt::format("GPGGA,123519,{},{},{},{},{},08,0.9,545.4,M,46.9,M,,", lat, ns, lon, ew,
                     quality);
}

TEST(GGAForwarder, ValidPosition) {
  struct Case {
    std::string sentence;
    bool valid;
  };
  // Worked cases: "4807" has four digits before an absent point, so it passes. "48.07038" has its
  // point after two digits instead of four. "9100.000" is 91 degrees. "4860.000" has minutes equal
  // to 60. "18000.001" exceeds 180 degrees by 0.001/60. "$GPGGAX" makes the address seven
  // characters.
  const Case cases[] = {
      {"$" + GGABody(), true},
      {"$" + GGABody("4807", "S", "01131", "W", "4"), true},  // RTK fixed, no fractions
      {"$" + GGABody("0000.000", "N", "18000.000", "E", "8"), true},
      {"$" + GGABody("4807.038", "N", "01131.000", "E", "0"), false},  // no fix
      {"$" + GGABody("4807.038", "N", "01131.000", "E", "9"), false},
      {"$" + GGABody("4807.038", "N", "01131.000", "E", ""), false},
      {"$" + GGABody("48.07038"), false},  // decimal degrees
      {"$" + GGABody("9100.000"), false},  // above 90 degrees
      {"$" + GGABody("4860.000"), false},  // 60 minutes
      {"$" + GGABody("4807.0.38"), false},
      {"$" + GGABody("-4807.03"), false},
      {"$" + GGABody("4807.038", "N", "1131.000"), false},   // two degree digits
      {"$" + GGABody("4807.038", "N", "18000.001"), false},  // above 180 degrees
      {"$" + GGABody("4807.038", "n"), false},
      {"$" + GGABody("4807.038", "N", "01131.000", "EW"), false},
      {"$GPGGAX" + GGABody().substr(5), false},
      {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,", false},  // 14 fields
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::ValidGGAPosition(c.sentence), c.valid) << c.sentence;
  }
}

TEST(GGAForwarder, OptionsRefuseNegativeDurations) {
  // Zero durations are valid because they stand for the defaults.
  EXPECT_FALSE(GGAOptions{}.Validate());
  for (GGAOptions o :
       {GGAOptions{-1ns, 0s, 0s}, GGAOptions{0s, -1s, 0s}, GGAOptions{0s, 0s, -1ms}}) {
    EXPECT_EQ(o.Validate().Text(), "GGA durations must not be negative");
  }
}

// Polls `condition` until it holds or `limit` passes.
bool Eventually(const std::function<bool()>& condition, Duration limit = 5s) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A started receiver over a scripted device, and a send function that records its lines.
class GGAForwarderTest : public ::testing::Test {
 protected:
  // The receiver is started on one end of the link pair, while peer plays the device on the other
  // end.
  GGAForwarderTest() {
    auto [link, p] = testing::LinkPair();
    peer.emplace(std::move(p));
    rx = Receiver::New(std::move(link));
    EXPECT_FALSE(rx->Start(Context()));
  }

  // Starts a forwarder; `behaviour` runs inside each send after it is recorded.
  std::unique_ptr<GGAForwarder> Start(GGAOptions options,
                                      std::function<Error(const Context&)> behaviour = nullptr) {
    // The line is recorded under mu before behaviour runs, so even a failing or throwing send
    // leaves a record.
    auto f =
        StartGGAForwarder(*rx, Context(), options,
                          [this, behaviour](const Context& ctx, std::vector<std::uint8_t> line) {
                            {
                              std::lock_guard lock(mu);
                              sent.emplace_back(line.begin(), line.end());
                              sendTimes.push_back(std::chrono::steady_clock::now());
                            }
                            return behaviour ? behaviour(ctx) : Error();
                          });
    EXPECT_TRUE(f.has_value()) << f.error().Text();
    return f ? std::move(*f) : nullptr;
  }

  void Device(std::string_view body) { peer->Write(ToBytes(NMEALine(body))); }

  std::vector<std::string> Sent() {
    std::lock_guard lock(mu);
    return sent;
  }

  std::optional<testing::Peer> peer;
  std::shared_ptr<Receiver> rx;
  std::mutex mu;
  std::vector<std::string> sent;                                 // guarded by mu
  std::vector<std::chrono::steady_clock::time_point> sendTimes;  // guarded by mu
};

TEST_F(GGAForwarderTest, StartRefusals) {
  auto [ended, cancel] = WithCancel(Context());
  cancel();
  // This receiver is never started, so subscribing fails with ErrNotStarted.
  auto idle = Receiver::New(testing::LinkPair().first);
  auto send = [](const Context&, std::vector<std::uint8_t>) { return Error(); };
  struct Case {
    Receiver& receiver;
    Context ctx;
    GGAOptions options;
    GGASendFunc send;
    std::string want;
  };
  // Each case breaks exactly one check, in the order StartGGAForwarder makes them.
  const Case cases[] = {
      {*rx, Context(), {}, nullptr, "nil GGA send callback"},
      {*rx,
       Context(),
       {.Interval = -1s, .MaxAge = 0s, .SendTimeout = 0s},
       send,
       "GGA durations must not be negative"},
      {*rx, ended, {}, send, ErrCanceled.Text()},
      {*idle, Context(), {}, send, ErrNotStarted.Text()},
  };
  for (const Case& c : cases) {
    auto f = StartGGAForwarder(c.receiver, c.ctx, c.options, c.send);
    ASSERT_FALSE(f.has_value());
    EXPECT_EQ(f.error().Text(), c.want);
  }
  // Closing the device ends the receiver at end of stream, and a later start reports that error.
  peer->Close();
  ASSERT_TRUE(rx->Done().WaitFor(5s));
  EXPECT_EQ(StartGGAForwarder(*rx, Context(), {}, send).error(), ErrEOF);
}

TEST_F(GGAForwarderTest, SendsTheLatestValidGGAAtMostOncePerInterval) {
  constexpr auto kInterval = 250ms;
  // A long MaxAge and SendTimeout keep staleness and timeouts out of this test.
  auto f = Start({.Interval = kInterval, .MaxAge = 10s, .SendTimeout = 5s});
  const std::string first = NMEALine(GGABody("4807.038", "N", "01131.000", "E", "4"));
  const std::string second = NMEALine(GGABody("4807.500"));
  peer->Write(ToBytes(first));
  // With no earlier send, the first valid GGA goes out on the pass that receives it, without
  // waiting for a tick.
  ASSERT_TRUE(Eventually([&] { return f->Stats().Sent == 1; }));
  peer->Write(ToBytes(second));
  ASSERT_TRUE(Eventually([&] { return f->Stats().Sent == 2; }));

  EXPECT_EQ(Sent(), (std::vector<std::string>{first, second}));  // CR LF included
  {
    std::lock_guard lock(mu);
    // The second GGA arrives before the interval has passed, so it waits for the tick set by the
    // first send.
    EXPECT_GE(sendTimes[1] - sendTimes[0], kInterval);
  }
  GGAStats s = f->Stats();
  EXPECT_EQ(s.Sent, 2u);
  // Equality with the recorded lines shows that NMEALine ends each line in CR LF, which the
  // forwarder re-appends after trimming.
  EXPECT_EQ(s.BytesSent, first.size() + second.size());
  EXPECT_TRUE(s.Running);

  // A lost fix withdraws the position: nothing more goes out, every opportunity is skipped.
  Device(GGABody("4807.500", "N", "01131.000", "E", "0"));
  const std::uint64_t skipped = f->Stats().Skipped;
  ASSERT_TRUE(Eventually([&] { return f->Stats().Skipped >= skipped + 2; }));
  EXPECT_EQ(Sent().size(), 2u);
  EXPECT_EQ(f->Stats().Failures, 0u);

  f->Close();
  EXPECT_TRUE(f->Done().IsRaised());
  EXPECT_FALSE(f->Stats().Running);
}

TEST_F(GGAForwarderTest, SkipsEveryOpportunityWithoutAGGA) {
  // One forwarder only gets opportunities from sentences, the other mostly from ticks.
  auto bySentence = Start({.Interval = 1h, .MaxAge = 0s, .SendTimeout = 0s});
  auto byTick = Start({.Interval = 10ms, .MaxAge = 0s, .SendTimeout = 0s});
  for (std::uint64_t i = 1; i <= 3; ++i) {
    Device("GPTXT,01,01,02,no fix yet");
    ASSERT_TRUE(Eventually([&] { return bySentence->Stats().Skipped == i; }));
  }
  EXPECT_TRUE(Eventually([&] { return byTick->Stats().Skipped >= 10; }));
  EXPECT_TRUE(Sent().empty());
}

TEST_F(GGAForwarderTest, StaleGGAIsNotSentAgain) {
  // MaxAge is shorter than the interval. At the tick 300 ms after the send, the sentence is
  // already older than 150 ms.
  auto f = Start({.Interval = 300ms, .MaxAge = 150ms, .SendTimeout = 5s});
  Device(GGABody());
  ASSERT_TRUE(Eventually([&] { return Sent().size() == 1; }));
  // The next opportunity after the interval finds the sentence too old.
  ASSERT_TRUE(Eventually([&] { return f->Stats().Skipped >= 1; }));
  EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(GGAForwarderTest, FirstFailedSendEndsTheForwarder) {
  struct Case {
    std::string name;
    std::function<Error(const Context&)> behaviour;
  };
  // In "late success" the send waits for its 50 ms deadline and then reports success, which still
  // counts as a failure. The exception in "throws" is caught and counted the same way.
  const Case cases[] = {
      {"error", [](const Context&) { return Error::New("connection reset by peer"); }},
      {"late success",
       [](const Context& ctx) {
         (void)ctx.Done().WaitFor(5s);
         return Error();
       }},
      {"throws", [](const Context&) -> Error { throw std::runtime_error("boom"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = Start({.Interval = 10ms, .MaxAge = 0s, .SendTimeout = 50ms}, c.behaviour);
    Device(GGABody());
    ASSERT_TRUE(f->Done().WaitFor(5s));
    GGAStats s = f->Stats();
    EXPECT_EQ(s.Failures, 1u);
    EXPECT_EQ(s.Sent, 0u);
    EXPECT_EQ(s.LastError, "GGA send failed, timed out or panicked");
    EXPECT_FALSE(s.Running);
  }
}

// A send the receiver's stop reaches: true when the line was out before the stop came.
class GGAForwarderStopTest : public GGAForwarderTest, public ::testing::WithParamInterface<bool> {};

// Closing the receiver cancels the forwarder's context mid-send. A success still counts as sent
// because the one-hour deadline is far off. A failure is not counted because the context has
// already ended.
TEST_P(GGAForwarderStopTest, ASendTheReceiverStopEndsIsNoFailureAndCountsWhenItSucceeded) {
  const bool succeeds = GetParam();
  Signal sending;
  auto f = Start({.Interval = 10ms, .MaxAge = 0s, .SendTimeout = 1h}, [&](const Context& ctx) {
    sending.Raise();
    (void)ctx.Done().WaitFor(10s);
    return succeeds ? Error() : ctx.Err();
  });
  Device(GGABody());
  ASSERT_TRUE(sending.WaitFor(5s));
  EXPECT_FALSE(rx->Close());
  ASSERT_TRUE(f->Done().WaitFor(5s));
  GGAStats s = f->Stats();
  EXPECT_EQ(s.Sent, succeeds ? 1u : 0u);
  EXPECT_EQ(s.Failures, 0u);
  EXPECT_EQ(s.LastError, "");
  EXPECT_FALSE(s.Running);
}

INSTANTIATE_TEST_SUITE_P(SendOutcome, GGAForwarderStopTest, ::testing::Bool());

TEST_F(GGAForwarderTest, DroppedFramesDiscardTheLatestGGA) {
  Signal sending, release;
  // Only the first send blocks, which holds the task while frames pile up.
  int calls = 0;  // only the forwarder's task touches it
  auto f = Start({.Interval = 20ms, .MaxAge = 0s, .SendTimeout = 10s}, [&](const Context&) {
    if (++calls == 1) {
      sending.Raise();
      (void)release.WaitFor(10s);
    }
    return Error();
  });
  const std::string first = NMEALine(GGABody("4807.100"));
  const std::string unseen = NMEALine(GGABody("4807.200"));
  const std::string last = NMEALine(GGABody("4807.300"));
  peer->Write(ToBytes(first));
  ASSERT_TRUE(sending.WaitFor(5s));
  // While the forwarder is busy, a new GGA arrives followed by more than its queue can hold.
  peer->Write(ToBytes(unseen));
  // Thirty lines exceed the subscription's 16-frame queue, so some frames are dropped.
  for (int i = 0; i < 30; ++i) Device("GPTXT,01,01,02,filler");
  ASSERT_TRUE(Eventually([&] { return f->Stats().SubscriptionDropped > 0; }));
  release.Raise();

  // Whichever frames were lost, the changed drop count clears the stored GGA. The "unseen"
  // sentence is never sent, and the next opportunities are skipped.
  ASSERT_TRUE(Eventually([&] { return f->Stats().Skipped >= 1; }));
  peer->Write(ToBytes(last));
  ASSERT_TRUE(Eventually([&] { return Sent().size() == 2; }));
  // After the drop, only a GGA received later goes out.
  EXPECT_EQ(Sent(), (std::vector<std::string>{first, last}));
}

}  // namespace
}  // namespace tervik::receiver
