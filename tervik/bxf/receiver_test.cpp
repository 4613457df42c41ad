#include "tervik/bxf/receiver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tervik/protocol/als/packet.h"
#include "tervik/receiver/test_frames.h"
#include "tervik/receiver/test_link.h"

namespace tervik::bxf {
namespace {

using namespace std::chrono_literals;
using receiver::testing::ALSFrame;
using receiver::testing::Bytes;

Bytes ack(std::uint8_t kind, std::uint8_t cls, std::uint8_t msg) { return ALSFrame(0x05, kind, {cls, msg}); }
Bytes cfgReply(std::uint8_t hi, std::uint8_t lo, std::uint8_t rate) { return ALSFrame(0x06, 0x01, {hi, lo, rate, 0xFF}); }

// A started receiver over a socket pair whose far end the test scripts.
struct Fixture {
  Fixture() {
    auto [l, p] = receiver::testing::LinkPair();
    peer.emplace(std::move(p));
    link = receiver::Receiver::New(std::move(l));
    EXPECT_FALSE(link->Start(Context::Background()));
  }
  ~Fixture() { EXPECT_FALSE(link->Close()); }

  // Reads the command of `size` bytes, then answers with `replies` in order.
  std::jthread answer(std::size_t size, std::vector<Bytes> replies) {
    return std::jthread([this, size, replies = std::move(replies)] {
      got = peer->Read(size, 5s);
      for (const Bytes& r : replies) peer->Write(r);
    });
  }

  std::optional<receiver::testing::Peer> peer;
  std::shared_ptr<receiver::Receiver> link;
  Bytes got;
};

std::pair<Context, CancelFunc> deadline(Duration d = 2s) { return WithTimeout(Context::Background(), d); }

TEST(BXFReceiverTest, SetWaitsForItsOwnAcknowledge) {
  Fixture f;
  Receiver rx(f.link);
  {
    auto t = f.answer(12, {ack(0x01, 0x06, 0x09), ALSFrame(0x01, 0xC2, Bytes(77, 0)), ack(0x01, 0x06, 0x01)});
    auto [ctx, cancel] = deadline();
    EXPECT_FALSE(rx.SetMessageRate(ctx, 0xF000, 1));
    cancel();
  }
  EXPECT_EQ(f.got, als::ConfigMessage(0xF000, 1, 0xFF));
  {
    auto t = f.answer(16, {ack(0x00, 0x06, 0x09)});
    auto [ctx, cancel] = deadline();
    EXPECT_EQ(rx.SaveConfiguration(ctx), ErrNAK);
    cancel();
  }
  EXPECT_EQ(f.got, als::ConfigSave());
  EXPECT_FALSE(f.link->Err());  // a refusal leaves the link running
}

TEST(BXFReceiverTest, PollTakesTheReplyForItsIdentifier) {
  Fixture f;
  Receiver rx(f.link);
  {
    auto t = f.answer(10, {cfgReply(0xF0, 0x02, 9), ack(0x01, 0x06, 0x01), cfgReply(0xF0, 0x00, 5)});
    auto [ctx, cancel] = deadline();
    auto rate = rx.PollMessageRate(ctx, 0xF000);
    ASSERT_TRUE(rate) << rate.error().Text();
    EXPECT_EQ(*rate, 5);
    cancel();
  }
  {
    auto t = f.answer(10, {ack(0x00, 0x06, 0x01)});
    auto [ctx, cancel] = deadline();
    EXPECT_EQ(rx.PollMessageRate(ctx, 0xF84D).error(), ErrNAK);
    cancel();
  }
}

TEST(BXFReceiverTest, SilenceStopsTheLink) {
  Fixture f;
  Receiver rx(f.link);
  auto [ctx, cancel] = deadline(200ms);
  EXPECT_TRUE(Is(rx.SetMessageRate(ctx, 0xF000, 1), ErrDeadlineExceeded));
  cancel();
  EXPECT_TRUE(f.link->Done().WaitFor(2s));
  EXPECT_TRUE(Is(f.link->Err(), ErrDeadlineExceeded));
}

}  // namespace
}  // namespace tervik::bxf
