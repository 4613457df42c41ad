#include "internal/rtcm/bitfields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "internal/rtcm/gnss.h"

namespace korvex::rtcm {
namespace {

TEST(BitFields, SignedAndUnsignedReads) {
  // 0xFF 0xFC: fourteen ones then two zeros.
  const std::vector<std::uint8_t> d = {0xFF, 0xFC, 0x80, 0x00, 0x00, 0x01};
  EXPECT_EQ(GetBitU(d, 0, 14), 0x3FFFu);
  EXPECT_EQ(GetBits(d, 0, 14), -1);
  EXPECT_EQ(GetBitsU(d, 0, 14), -1);
  EXPECT_EQ(GetBits(d, 1, 14), -2);
  EXPECT_EQ(GetBits(d, 16, 1), -1);
  EXPECT_EQ(GetBits(d, 16, 32), static_cast<std::int32_t>(0x80000001u));
  EXPECT_EQ(GetBitU64(d, 0, 48), 0xFFFC80000001ull);
  EXPECT_EQ(GetBits64(d, 0, 48), static_cast<std::int64_t>(0xFFFC80000001ull) - (std::int64_t{1} << 48));
  // Sign-magnitude: sign bit, then magnitude.
  EXPECT_EQ(GetBitsSignMagnitude(d, 0, 5), -15);
  EXPECT_EQ(GetBitsSignMagnitude(d, 17, 5), 0);
}

TEST(BitFields, FieldsNotWhollyInsideReadZero) {
  const std::vector<std::uint8_t> d = {0xFF, 0xFF};
  EXPECT_EQ(GetBitU(d, 0, 16), 0xFFFFu);
  EXPECT_EQ(GetBitU(d, 1, 16), 0u);  // one bit past the end
  EXPECT_EQ(GetBits(d, 9, 8), 0);
  EXPECT_EQ(GetBitU64(d, 0, 17), 0u);
  EXPECT_EQ(GetBits64(d, 100, 1), 0);
  EXPECT_EQ(GetBitsU(d, 16, 1), 0);
  EXPECT_EQ(GetBitsSignMagnitude(d, 8, 9), 0);
  EXPECT_EQ(GetBitU(d, 0, 0), 0u);
  EXPECT_EQ(GetBitU(d, 0, 33), 0u);
  EXPECT_EQ(GetBitU({}, 0, 1), 0u);
}

TEST(GNSS, SatelliteNumbers) {
  struct Case {
    int sys, prn, want;
  } cases[] = {
      {kSysGPS, 1, 1},        {kSysGPS, 32, 32},      {kSysGPS, 33, 0},       {kSysGLONASS, 1, 33},
      {kSysGLONASS, 27, 59},  {kSysGLONASS, 28, 0},   {kSysGalileo, 36, 95},  {kSysQZSS, 193, 96},
      {kSysQZSS, 202, 105},   {kSysQZSS, 1, 0},       {kSysBeiDou, 63, 168},  {kSysSBAS, 120, 169},
      {kSysSBAS, 158, 207},   {kSysSBAS, 119, 0},     {kSysGPS, 0, 0},        {kSysNavIC, 1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(SatNo(c.sys, c.prn), c.want) << c.sys << "/" << c.prn;
}

TEST(GNSS, GPSTimeAndGeodetic) {
  EXPECT_EQ(GpsT2Time(0, 0).Unix(), 315964800);
  EXPECT_EQ(GpsT2Time(2009, 604799.5).UnixNano(), (315964800LL + 2009LL * 604800 + 604799) * 1'000'000'000 + 500'000'000);
  EXPECT_GE(GetCurrentGPSWeek(), 2400);

  // The equator at the prime meridian, and a pole.
  LatLonHeight p = EcefToLla(6378137.0, 0, 0);
  EXPECT_NEAR(p.Lat, 0, 1e-12);
  EXPECT_NEAR(p.Lon, 0, 1e-12);
  EXPECT_NEAR(p.Alt, 0, 1e-6);
  // A point 100 m above the ellipsoid at 45 N, 30 E.
  const double phi = 45 * std::numbers::pi / 180, lam = 30 * std::numbers::pi / 180;
  const double e2 = 0.006694379990141317;
  const double n = 6378137.0 / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
  p = EcefToLla((n + 100) * std::cos(phi) * std::cos(lam), (n + 100) * std::cos(phi) * std::sin(lam),
                (n * (1 - e2) + 100) * std::sin(phi));
  EXPECT_NEAR(p.Lat, 45, 1e-9);
  EXPECT_NEAR(p.Lon, 30, 1e-12);
  EXPECT_NEAR(p.Alt, 100, 1e-3);
}

}  // namespace
}  // namespace korvex::rtcm
