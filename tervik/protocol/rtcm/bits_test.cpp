/*
 * Compares GetBitU and GetBitU64 with a bit-by-bit reference at every width and start in a 13-byte
 * buffer, and checks that bits past the end read as zero.
 */
#include "tervik/protocol/rtcm/bits.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tervik::rtcm {
namespace {

// Indexes data directly, so callers keep pos + width within it.
std::uint64_t referenceBits(const std::vector<std::uint8_t>& data, std::size_t pos, int width) {
  std::uint64_t v = 0;
  for (int i = 0; i < width; ++i) {
    std::size_t bit = pos + static_cast<std::size_t>(i);
    v = (v << 1) | ((data[bit / 8] >> (7 - bit % 8)) & 1u);
  }
  return v;
}

TEST(GetBitU, EveryWidthAndAlignment) {
  std::mt19937 rng(11);
  // Sized exactly, so that the address sanitizer sees any read past the end.
  std::vector<std::uint8_t> data(13);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  const std::size_t total = data.size() * 8;
  for (int width = 0; width <= 64; ++width) {
    for (std::size_t pos = 0; pos + static_cast<std::size_t>(width) <= total; ++pos) {
      std::uint64_t want = referenceBits(data, pos, width);
      ASSERT_EQ(GetBitU64(data, pos, width), want) << "pos " << pos << " width " << width;
      if (width <= 32) {
        ASSERT_EQ(GetBitU(data, pos, width), want) << "pos " << pos;
      }
    }
  }
}

TEST(GetBitU, BitsPastTheEndReadAsZero) {
  const std::vector<std::uint8_t> data = {0xFF, 0xFF};
  EXPECT_EQ(GetBitU(data, 12, 8), 0xF0u);
  EXPECT_EQ(GetBitU(data, 16, 32), 0u);
  // Bits 8 to 39 give 0xFF000000 as the high half; the low 32 bits lie past the end and read as
  // zero.
  EXPECT_EQ(GetBitU64(data, 8, 64), 0xFF00000000000000u);
  EXPECT_EQ(GetBitU({}, 0, 32), 0u);
}

}  // namespace
}  // namespace tervik::rtcm
