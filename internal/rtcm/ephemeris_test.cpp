#include "internal/rtcm/ephemeris.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "internal/rtcm/test_messages.h"

namespace korvex::rtcm {
namespace {

using testing::BitWriter;
using testing::MessageOf;

constexpr double kPi = 3.1415926535898;

std::uint64_t twos(std::int64_t v, int width) { return static_cast<std::uint64_t>(v) & ((1ull << width) - 1); }

TEST(Ephemeris, GPSFieldsAndScales) {
  BitWriter w;
  w.put(1019, 12).put(7, 6).put(1000, 10).put(3, 4).put(1, 2).put(twos(-5, 14), 14).put(77, 8);
  w.put(100, 16).put(twos(-2, 8), 8).put(twos(3, 16), 16).put(twos(-1000, 22), 22).put(500, 10);
  w.put(twos(64, 16), 16).put(twos(1, 16), 16).put(twos(-(1ll << 30), 32), 32).put(twos(2, 16), 16);
  w.put(1ull << 30, 32).put(twos(-3, 16), 16).put(2654208000ull, 32).put(200, 16);
  w.put(twos(4, 16), 16).put(twos(1ll << 29, 32), 32).put(twos(-4, 16), 16).put(twos(1, 32), 32);
  w.put(twos(-32, 16), 16).put(twos(-1, 32), 32).put(twos(-(1ll << 23), 24), 24).put(twos(-3, 8), 8);
  w.put(0x2A, 6).put(1, 1).put(1, 1);
  auto e = decodeGPSEphemeris(MessageOf(w));
  ASSERT_TRUE(e) << e.error().Text();
  EXPECT_EQ(e->SatID, 7);
  EXPECT_EQ(e->Week, 1000);
  EXPECT_EQ(e->SvAccuracy, 3);
  EXPECT_EQ(e->CodeOnL2, 1);
  EXPECT_DOUBLE_EQ(e->IDOT, -5 * std::ldexp(1, -43) * kPi);
  EXPECT_EQ(e->IODE, 77);
  EXPECT_EQ(e->Toc, 1600);
  EXPECT_DOUBLE_EQ(e->Af2, -2 * std::ldexp(1, -55));
  EXPECT_DOUBLE_EQ(e->Af1, 3 * std::ldexp(1, -43));
  EXPECT_DOUBLE_EQ(e->Af0, -1000 * std::ldexp(1, -31));
  EXPECT_EQ(e->IODC, 500);
  EXPECT_EQ(e->Crs, 2);
  EXPECT_DOUBLE_EQ(e->M0, -0.5 * kPi);
  EXPECT_EQ(e->Eccentricity, 0.125);
  EXPECT_DOUBLE_EQ(e->SqrtA, 2654208000.0 / 524288.0);
  EXPECT_EQ(e->Toe, 3200);
  EXPECT_DOUBLE_EQ(e->Omega0, 0.25 * kPi);
  EXPECT_EQ(e->Crc, -1);
  EXPECT_DOUBLE_EQ(e->OmegaDot, -std::ldexp(1, -20) * kPi);
  EXPECT_DOUBLE_EQ(e->TGD, -3 * std::ldexp(1, -31));
  EXPECT_EQ(e->SvHealth, 0x2A);
  EXPECT_EQ(e->L2PDataFlag, 1);
  EXPECT_EQ(e->FitInterval, 1);
}

TEST(Ephemeris, GLONASSSignMagnitudeFields) {
  BitWriter w;
  w.put(1020, 12).put(5, 6).put(3, 5).put(1, 1).put(1, 1).put(2, 2).put(13, 5).put(30, 6).put(1, 1);
  w.put(1, 1).put(0, 1).put(40, 7);
  // x: velocity -1 * 2^-20 km/s, position -(2^20) * 2^-11 km, acceleration 3 * 2^-30 km/s^2.
  w.put((1ull << 23) | 1, 24).put((1ull << 26) | (1ull << 20), 27).put(3, 5);
  for (int i = 0; i < 2; ++i) w.put(0, 24).put(1ull << 21, 27).put(0, 5);
  w.put(1, 1).put((1ull << 10) | 1, 11);
  auto e = decodeGLONASSEphemeris(MessageOf(w));
  ASSERT_TRUE(e) << e.error().Text();
  EXPECT_EQ(e->SatID, 5);
  EXPECT_EQ(e->FreqNum, -4);
  EXPECT_EQ(e->P1, 2);
  EXPECT_EQ(e->DayNumber, 13 * 3600 + 30 * 60 + 30);
  EXPECT_EQ(e->SvHealth, 1);
  EXPECT_EQ(e->Tb, 36000);
  EXPECT_DOUBLE_EQ(e->VX, -std::ldexp(1, -20));
  EXPECT_EQ(e->X, -512);
  EXPECT_DOUBLE_EQ(e->AX, 3 * std::ldexp(1, -30));
  EXPECT_EQ(e->Y, 1024);
  EXPECT_EQ(e->Z, 1024);
  EXPECT_EQ(e->P3, 1);
  EXPECT_DOUBLE_EQ(e->GammaN, -std::ldexp(1, -40));
}

TEST(Ephemeris, WrongNumbersShortFramesAndMinimalFrames) {
  auto err = [](auto r) { return r ? tervik::Error() : r.error(); };
  struct Case {
    int type;
    std::string system;
    std::function<tervik::Error(const tervik::rtcm::RTCMMessage&)> decode;
  };
  const Case cases[] = {
      {1019, "GPS", [&](const auto& m) { return err(decodeGPSEphemeris(m)); }},
      {1020, "GLONASS", [&](const auto& m) { return err(decodeGLONASSEphemeris(m)); }},
      {1042, "BeiDou", [&](const auto& m) { return err(decodeBeiDouEphemeris(m)); }},
      {1046, "Galileo", [&](const auto& m) { return err(decodeGalileoEphemeris(m)); }},
  };
  for (const Case& c : cases) {
    BitWriter w;
    w.put(static_cast<std::uint64_t>(c.type), 12).put(0xFFFFFFFFFFull, 40).put(0xFFFFFFFFFFull, 40);
    auto msg = MessageOf(w);
    msg.Data.resize(15);
    EXPECT_FALSE(c.decode(msg)) << c.type;
    msg.Data.resize(14);
    EXPECT_EQ(c.decode(msg).Text(), "message too short for " + c.system + " ephemeris");
    msg.Type = 1045;
    EXPECT_EQ(c.decode(msg).Text(), "not a " + c.system + " ephemeris message");
  }
  // 15 bytes: the fields inside the frame are read, every later one is 0.
  BitWriter w;
  w.put(1046, 12).put(12, 6).put(1234, 12).put(0x3FF, 10).put(0xFF, 8).put(0x3FFF, 14).put(0xFFFFFFFFull, 32);
  auto msg = MessageOf(w);
  msg.Data.resize(15);
  auto e = decodeGalileoEphemeris(msg);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->SatID, 12);
  EXPECT_EQ(e->Week, 1234);
  EXPECT_EQ(e->IODNav, 1023);
  EXPECT_EQ(e->SvHealth, 255);
  EXPECT_NE(e->IDOT, 0);
  EXPECT_EQ(e->Toc, 16383 * 60);
  EXPECT_EQ(e->Af1, 0);  // bits 106-126 run past the end at bit 120
  EXPECT_EQ(e->SqrtA, 0);
  EXPECT_EQ(e->E1BDataValidity, 0);
}

}  // namespace
}  // namespace korvex::rtcm
