#include "tervik/protocol/als/packet.h"

#include <gtest/gtest.h>

namespace tervik::als {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ALSPacketTest, ConfigMessageLayoutAndChecksum) {
  const Bytes body = {0x06, 0x01, 0x04, 0x00, 0xF0, 0x00, 0x01, 0xFF};
  std::uint8_t a = 0, b = 0;
  for (std::uint8_t x : body) {
    a = static_cast<std::uint8_t>(a + x);
    b = static_cast<std::uint8_t>(b + a);
  }
  Bytes want = {0xF1, 0xD9};
  want.insert(want.end(), body.begin(), body.end());
  want.push_back(a);
  want.push_back(b);
  EXPECT_EQ(ConfigMessage(0xF000, 1, 0xFF), want);
}

TEST(ALSPacketTest, PollAndSaveLengths) {
  const Bytes poll = PollMsgConfig(0x01C2);
  ASSERT_EQ(poll.size(), 10u);
  EXPECT_EQ(Bytes(poll.begin() + 2, poll.begin() + 8), (Bytes{0x06, 0x01, 0x02, 0x00, 0x01, 0xC2}));

  const Bytes save = ConfigSave();
  ASSERT_EQ(save.size(), 16u);
  EXPECT_EQ(Bytes(save.begin() + 2, save.begin() + 14),
            (Bytes{0x06, 0x09, 0x08, 0x00, 0, 0, 0, 0, 7, 0, 0, 0}));
}

TEST(ALSPacketTest, LongPayloadLengthIsLittleEndian) {
  const Bytes p = GenerateALSPacket(0x0A04, Bytes(300, 0xAA));
  ASSERT_EQ(p.size(), 308u);
  EXPECT_EQ(p[4], 0x2C);
  EXPECT_EQ(p[5], 0x01);
}

}  // namespace
}  // namespace tervik::als
