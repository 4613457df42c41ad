#include "tervik/protocol/als/nav_pvt.h"

#include <gtest/gtest.h>

#include <vector>

namespace tervik::als {
namespace {

void put32(std::vector<std::uint8_t>& p, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(NavPVTTest, DecodesScaledFields) {
  std::vector<std::uint8_t> p(NavPVTLen, 0);
  put32(p, 0, 345600000);
  p[4] = 0xE9;  // 2025
  p[5] = 0x07;
  p[20] = 3;
  p[22] = 17;
  put32(p, 23, static_cast<std::uint32_t>(-1234567890));
  put32(p, 27, 512345678);
  put32(p, 35, static_cast<std::uint32_t>(-2500));
  put32(p, 39, 12);
  p[71] = 0x8C;  // PDOP 1.40
  put32(p, 73, static_cast<std::uint32_t>(-9000000));
  auto v = DecodeNavPVT(p);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->ITOW, 345600000u);
  EXPECT_EQ(v->Year, 2025);
  EXPECT_EQ(v->FixTypeName(), "3D");
  EXPECT_EQ(v->NumSV, 17);
  EXPECT_DOUBLE_EQ(v->Lon, -123.456789);
  EXPECT_DOUBLE_EQ(v->Lat, 51.2345678);
  EXPECT_DOUBLE_EQ(v->HMSL, -2.5);
  EXPECT_DOUBLE_EQ(v->HAcc, 0.012);
  EXPECT_DOUBLE_EQ(v->PDOP, 1.40);
  EXPECT_DOUBLE_EQ(v->HeadMot, -90);
}

TEST(NavPVTTest, ShortPayloadAndFixNames) {
  std::vector<std::uint8_t> p(76, 0);
  EXPECT_EQ(DecodeNavPVT(p).error().Text(), "ALS NAV-PVT payload too short: got 76, need 77");
  NavPVT v;
  v.FixType = 9;
  EXPECT_EQ(v.FixTypeName(), "Fix(9)");
  v.FixType = 4;
  EXPECT_EQ(v.FixTypeName(), "GNSS+DR");
}

}  // namespace
}  // namespace tervik::als
