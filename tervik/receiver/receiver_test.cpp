#include "tervik/receiver/receiver.h"

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tervik/receiver/test_frames.h"
#include "tervik/receiver/test_link.h"

namespace tervik::receiver {
namespace {

using namespace std::chrono_literals;
using testing::ALSFrame;
using testing::Bytes;
using testing::NMEALine;
using testing::Peer;
using testing::ToBytes;

// A command of the receiver's configuration protocol and its acknowledgement, told apart by `n`.
Bytes Command(std::uint8_t n) { return ALSFrame(0x06, 0x01, {n}); }
Bytes Ack(std::uint8_t n) { return ALSFrame(0x05, 0x01, {n}); }
ResponseMatcher IsAck(std::uint8_t n) {
  return [n](const Frame& f) {
    return f.Protocol == Protocol::ALS && f.ID == 0x0501 && f.Data.size() > 6 && f.Data[6] == n;
  };
}

Context WithinSeconds(int s) {
  // The cancel function is dropped: the context ends by its deadline.
  return WithTimeout(Context(), std::chrono::seconds(s)).first;
}

// The next frame of `sub`, or the reason there is none within the time limit.
Result<Frame> Next(const Subscription& sub, Duration limit = 5s) {
  auto [ctx, cancel] = WithTimeout(Context(), limit);
  return sub.C().Recv(ctx);
}

class ReceiverTest : public ::testing::Test {
 protected:
  ReceiverTest() {
    auto [l, p] = testing::LinkPair();
    link = l.get();
    peer.emplace(std::move(p));
    rx = Receiver::New(std::move(l));
  }

  Subscription Subscribe(Protocol filter, int capacity) {
    auto sub = rx->Subscribe(filter, capacity);
    EXPECT_TRUE(sub.has_value());
    return std::move(*sub);
  }

  // Writes a marker and checks that it is the first thing the device receives, i.e. that
  // nothing was written before it.
  void ExpectNothingWrittenBefore() {
    const Bytes marker = ToBytes(NMEALine("PMARK,1"));
    ASSERT_FALSE(rx->Write(WithinSeconds(5), marker));
    EXPECT_EQ(peer->Read(marker.size()), marker);
  }

  testing::SocketLink* link;  // owned by rx
  std::optional<Peer> peer;
  std::shared_ptr<Receiver> rx;
};

TEST_F(ReceiverTest, LifecycleAndItsRefusals) {
  EXPECT_EQ(rx->Write(Context(), ToBytes("x")), ErrNotStarted);
  EXPECT_EQ(rx->Request(WithinSeconds(5), Command(1), IsAck(1)).error(), ErrNotStarted);
  EXPECT_FALSE(rx->Err());

  auto [ended, cancel] = WithCancel(Context());
  cancel();
  EXPECT_EQ(rx->Start(ended), ErrCanceled);
  ASSERT_FALSE(rx->Start(Context()));  // the refused start left it startable
  EXPECT_EQ(rx->Start(Context()).Text(), "receiver already started");
  EXPECT_FALSE(rx->Done().IsRaised());

  EXPECT_FALSE(rx->Close());
  EXPECT_FALSE(rx->Close());
  EXPECT_TRUE(rx->Done().IsRaised());
  EXPECT_EQ(rx->Err(), ErrClosed);
  EXPECT_EQ(rx->Start(Context()), ErrClosed);
  EXPECT_EQ(rx->Subscribe(Protocol::Any, 1).error(), ErrClosed);
  EXPECT_EQ(rx->Write(Context(), ToBytes("x")), ErrClosed);
  EXPECT_EQ(rx->AfterStop([] {}).error(), ErrClosed);
  EXPECT_TRUE(peer->Read(1).empty());  // the device sees the link end
}

TEST_F(ReceiverTest, CloseWithoutStartStillClosesTheLink) {
  EXPECT_FALSE(rx->Close());
  EXPECT_TRUE(rx->Done().IsRaised());
  EXPECT_TRUE(peer->Read(1).empty());

  EXPECT_EQ(Receiver::New(nullptr)->Start(Context()).Text(), "nil connection");
}

TEST_F(ReceiverTest, SubscribeChecksItsArguments) {
  for (auto [filter, capacity] : {std::pair{Protocol::Any, 0}, std::pair{Protocol::NMEA, -1},
                                  std::pair{static_cast<Protocol>(4), 8}}) {
    auto sub = rx->Subscribe(filter, capacity);
    ASSERT_FALSE(sub.has_value());
    EXPECT_EQ(sub.error().Text(), "invalid subscription filter or capacity");
  }
}

TEST_F(ReceiverTest, DeliversFramesToTheSubscriptionsTheyMatch) {
  Subscription all = Subscribe(Protocol::Any, 16);
  Subscription rtcm = Subscribe(Protocol::RTCM, 16);
  Subscription nmea = Subscribe(Protocol::NMEA, 16);
  Subscription closed = Subscribe(Protocol::Any, 16);
  closed.Close();
  closed.Close();
  ASSERT_FALSE(rx->Start(Context()));

  const std::vector<Bytes> frames = {ToBytes(NMEALine("GPTXT,01,01,02,hello")),
                                     testing::RTCMFrame(testing::RTCMPayload(1005, 17)),
                                     ALSFrame(0x01, 0xC2, {1, 2, 3})};
  Bytes stream;
  for (const Bytes& f : frames) testing::Append(stream, f);
  peer->Write(stream);

  for (const Bytes& want : frames) {
    auto got = Next(all);
    ASSERT_TRUE(got.has_value()) << got.error().Text();
    EXPECT_EQ(got->Data, want);
  }
  // Each frame went to every subscription in one pass, so the others hold all theirs now.
  ASSERT_EQ(rtcm.C().Len(), 1u);
  EXPECT_EQ(rtcm.C().TryRecv()->Data, frames[1]);
  ASSERT_EQ(nmea.C().Len(), 1u);
  EXPECT_EQ(nmea.C().TryRecv()->Data, frames[0]);
  EXPECT_EQ(closed.C().Len(), 0u);
  EXPECT_EQ(closed.Dropped(), 0u);
}

TEST_F(ReceiverTest, FullSubscriberCountsDropsWithoutHoldingUpTheReadLoop) {
  Subscription stalled = Subscribe(Protocol::Any, 1);
  Subscription reader = Subscribe(Protocol::Any, 64);
  ASSERT_FALSE(rx->Start(Context()));

  constexpr int kFrames = 10;
  std::vector<Bytes> sent;
  for (int i = 0; i < kFrames; ++i) {
    sent.push_back(ToBytes(NMEALine(fmt::format("GPTXT,01,01,02,n{}", i))));
    peer->Write(sent.back());
  }
  for (const Bytes& want : sent) {
    auto got = Next(reader);
    ASSERT_TRUE(got.has_value()) << got.error().Text();
    EXPECT_EQ(got->Data, want);
  }
  EXPECT_EQ(stalled.Dropped(), static_cast<std::uint64_t>(kFrames - 1));
  EXPECT_EQ(stalled.C().TryRecv()->Data, sent.front());
  EXPECT_EQ(reader.Dropped(), 0u);
}

TEST_F(ReceiverTest, DeviceSideCloseStopsTheReceiverWithTheReadError) {
  Subscription sub = Subscribe(Protocol::Any, 4);
  ASSERT_FALSE(rx->Start(Context()));
  const Bytes line = ToBytes(NMEALine("GPTXT,01,01,02,bye"));
  peer->Write(line);
  peer->Close();

  ASSERT_TRUE(rx->Done().WaitFor(5s));
  EXPECT_EQ(rx->Err(), ErrEOF);
  auto last = Next(sub);  // frames queued before the stop can still be drained
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->Data, line);
  EXPECT_EQ(Next(sub).error(), ErrChanClosed);
  EXPECT_EQ(rx->Write(Context(), line), ErrEOF);
  EXPECT_EQ(rx->Request(WithinSeconds(5), Command(1), IsAck(1)).error(), ErrEOF);
  EXPECT_EQ(rx->Subscribe(Protocol::Any, 1).error(), ErrClosed);
}

TEST_F(ReceiverTest, EndOfTheStartContextStopsTheReceiver) {
  Subscription sub = Subscribe(Protocol::Any, 4);
  auto [ctx, cancel] = WithCancel(Context());
  ASSERT_FALSE(rx->Start(ctx));
  Signal afterStop;
  auto release = rx->AfterStop([afterStop] { afterStop.Raise(); });
  ASSERT_TRUE(release.has_value());
  cancel();

  ASSERT_TRUE(rx->Done().WaitFor(5s));
  EXPECT_EQ(rx->Err(), ErrCanceled);
  EXPECT_TRUE(afterStop.WaitFor(5s));
  EXPECT_EQ(Next(sub).error(), ErrChanClosed);
  EXPECT_TRUE(peer->Read(1).empty());
}

TEST_F(ReceiverTest, WriteTakesAtMostOneMebibyte) {
  ASSERT_FALSE(rx->Start(Context()));
  const Bytes largest(kMaxWriteBytes, 'a');
  Bytes arrived;
  {
    std::jthread device([&] { arrived = peer->Read(largest.size()); });
    EXPECT_FALSE(rx->Write(WithinSeconds(10), largest));
  }
  EXPECT_EQ(arrived.size(), largest.size());

  const Bytes tooLarge(kMaxWriteBytes + 1, 'b');
  EXPECT_EQ(rx->Write(WithinSeconds(10), tooLarge).Text(), "write exceeds 1 MiB");
  ExpectNothingWrittenBefore();
  EXPECT_FALSE(rx->Err());
}

TEST_F(ReceiverTest, WriterContextEndingMidWriteStopsTheReceiver) {
  ASSERT_FALSE(rx->Start(Context()));
  auto [ctx, cancel] = WithCancel(WithinSeconds(10));
  Error err;
  {
    std::jthread writer([&] { err = rx->Write(ctx, Bytes(kMaxWriteBytes, 'c')); });
    // The first byte has arrived; the device reads no more, so the rest cannot all leave.
    ASSERT_EQ(peer->Read(1).size(), 1u);
    cancel();
  }
  EXPECT_TRUE(err);
  ASSERT_TRUE(rx->Done().WaitFor(5s));
  EXPECT_EQ(rx->Err(), ErrCanceled);
  EXPECT_EQ(rx->Write(Context(), ToBytes("x")), ErrCanceled);
}

TEST_F(ReceiverTest, RequestRefusesWithoutDeadlineOrMatcherAndWritesNothing) {
  ASSERT_FALSE(rx->Start(Context()));
  struct Case {
    Context ctx;
    ResponseMatcher match;
    std::string want;
  };
  for (const Case& c : {Case{Context(), IsAck(1), "request requires a context deadline"},
                        Case{Context(), nullptr, "request requires a context deadline"},
                        Case{WithinSeconds(5), nullptr, "nil response matcher"}}) {
    auto r = rx->Request(c.ctx, Command(1), c.match);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Text(), c.want);
  }
  ExpectNothingWrittenBefore();
  EXPECT_FALSE(rx->Err());
}

TEST_F(ReceiverTest, RequestsRunOneAtATime) {
  ASSERT_FALSE(rx->Start(Context()));
  Result<Frame> first = Fail(Error()), second = Fail(Error());
  {
    std::jthread one([&] { first = rx->Request(WithinSeconds(10), Command(1), IsAck(1)); });
    EXPECT_EQ(peer->Read(Command(1).size()), Command(1));
    std::jthread two([&] { second = rx->Request(WithinSeconds(10), Command(2), IsAck(2)); });
    EXPECT_TRUE(peer->Quiet(100ms)) << "the second command went out before the first answer";

    Bytes answers = Ack(9);  // matches neither: it must not end the first transaction
    testing::Append(answers, Ack(1));
    peer->Write(answers);
    EXPECT_EQ(peer->Read(Command(2).size()), Command(2));
    peer->Write(Ack(2));
  }
  ASSERT_TRUE(first.has_value()) << first.error().Text();
  EXPECT_EQ(first->Data, Ack(1));
  ASSERT_TRUE(second.has_value()) << second.error().Text();
  EXPECT_EQ(second->Data, Ack(2));
  EXPECT_FALSE(rx->Err());
}

TEST_F(ReceiverTest, RequestCatchesAResponseThatArrivesBeforeWriteReturns) {
  Subscription seen = Subscribe(Protocol::ALS, 4);
  // The device answers while the command write is still in progress, and Write returns only
  // after the answer has been dispatched.
  std::atomic<bool> answered = false;
  link->onWrite = [&](std::span<const std::uint8_t>) {
    if (answered.exchange(true)) return;
    peer->Write(Ack(1));
    EXPECT_TRUE(Next(seen).has_value());
  };
  ASSERT_FALSE(rx->Start(Context()));

  auto r = rx->Request(WithinSeconds(10), Command(1), IsAck(1));
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(r->Data, Ack(1));
}

TEST_F(ReceiverTest, RequestWithoutResponseStopsTheReceiverAtItsDeadline) {
  Subscription sub = Subscribe(Protocol::Any, 4);
  ASSERT_FALSE(rx->Start(Context()));
  auto [ctx, cancel] = WithTimeout(Context(), 50ms);

  auto r = rx->Request(ctx, Command(1), IsAck(1));
  EXPECT_EQ(r.error(), ErrDeadlineExceeded);
  EXPECT_EQ(peer->Read(Command(1).size()), Command(1));
  ASSERT_TRUE(rx->Done().WaitFor(5s));
  EXPECT_EQ(rx->Err(), ErrDeadlineExceeded);
  EXPECT_EQ(rx->Write(Context(), ToBytes("x")), ErrDeadlineExceeded);
  EXPECT_EQ(Next(sub).error(), ErrChanClosed);
}

// Writers, a consumer and device traffic all running into Close: nothing may hang, and every call
// either succeeds or reports the stop.
TEST_F(ReceiverTest, CloseWhileBusy) {
  Subscription sub = Subscribe(Protocol::Any, 8);
  ASSERT_FALSE(rx->Start(Context()));
  std::atomic<int> writes = 0;
  {
    std::jthread device([&] {
      const Bytes line = ToBytes(NMEALine("GPTXT,01,01,02,busy"));
      for (int i = 0; i < 200 && peer->Send(line); ++i) {
      }
    });
    std::jthread drain([&] { (void)peer->Read(SIZE_MAX, 10s); });
    std::jthread consumer([&] {
      while (Next(sub, 10s).has_value()) {
      }
    });
    std::vector<std::jthread> writers;
    for (int w = 0; w < 4; ++w) {
      writers.emplace_back([&, w] {
        const Bytes frame = Command(static_cast<std::uint8_t>(w));
        for (int i = 0; i < 200; ++i) {
          Error err = rx->Write(WithinSeconds(10), frame);
          if (err) {
            EXPECT_EQ(err, ErrClosed);
            return;
          }
          ++writes;
        }
      });
    }
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (writes < 50 && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(rx->Close());
  }
  EXPECT_EQ(rx->Err(), ErrClosed);
}

}  // namespace
}  // namespace tervik::receiver
