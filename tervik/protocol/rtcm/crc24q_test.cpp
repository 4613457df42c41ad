#include "tervik/protocol/rtcm/crc24q.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

#include "tervik/protocol/rtcm/test_frames.h"

namespace tervik::rtcm {
namespace {

// The textbook shift register, one bit at a time.
std::uint32_t referenceCRC(std::span<const std::uint8_t> data) {
  std::uint32_t crc = 0;
  for (std::uint8_t b : data) {
    crc ^= std::uint32_t{b} << 16;
    for (int i = 0; i < 8; ++i) {
      crc <<= 1;
      if (crc & 0x1000000) crc ^= 0x1864CFB;
    }
  }
  return crc & 0xFFFFFF;
}

TEST(CRC24Q, KnownValues) {
  constexpr std::string_view check = "123456789";
  EXPECT_EQ(Rtk_CRC24q({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}),
            0xCDE703u);
  EXPECT_EQ(Rtk_CRC24q({}), 0u);
  // A real frame: its CRC over header and payload is its last three bytes, so the CRC over the
  // whole frame leaves a zero remainder.
  const auto capture = testing::ReadCapture("pyrtcm_NTRIP-USCL00CHL0.log");
  ASSERT_GE(capture.size(), 6u);
  ASSERT_EQ(capture[0], 0xD3);
  const std::size_t length = (std::size_t{capture[1] & 3u} << 8) | capture[2];
  const auto frame = std::span(capture).first(length + 6);
  EXPECT_EQ(Rtk_CRC24q(frame.first(length + 3)), (std::uint32_t{frame[length + 3]} << 16) |
                                                     (std::uint32_t{frame[length + 4]} << 8) |
                                                     frame[length + 5]);
  EXPECT_EQ(Rtk_CRC24q(frame), 0u);
}

TEST(CRC24Q, MatchesBitwiseReferenceOnRandomData) {
  std::mt19937 rng(7);
  std::vector<std::uint8_t> data(4096);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  // Every length up to a few eight-byte steps, from every alignment, then whole blocks.
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::size_t n = 0; n <= 40; ++n) {
      auto s = std::span(data).subspan(offset, n);
      ASSERT_EQ(Rtk_CRC24q(s), referenceCRC(s)) << "offset " << offset << " length " << n;
    }
  }
  for (std::size_t n : {1029u, 1030u, 4096u}) {
    auto s = std::span(data).first(n);
    EXPECT_EQ(Rtk_CRC24q(s), referenceCRC(s)) << "length " << n;
  }
}

}  // namespace
}  // namespace tervik::rtcm
