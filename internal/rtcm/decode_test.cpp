#include "internal/rtcm/decode.h"

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "internal/rtcm/summary.h"
#include "internal/rtcm/test_messages.h"

namespace korvex::rtcm {
namespace {

using testing::BitWriter;
using testing::MessageOf;
using testing::MSMFixture;

// Sunday 2024-08-18 00:00:05 UTC: five seconds into a GPS week (leap seconds aside).
const tervik::Time kSundayMorning = tervik::Time::Date(2024, 8, 18, 0, 0, 5, 0);

tervik::rtcm::RTCMMessage bare(int type, int payloadBytes = 20) {
  BitWriter w;
  w.put(static_cast<std::uint64_t>(type), 12);
  for (int i = 12; i < payloadBytes * 8; i += 4) w.put(0, 4);
  auto m = MessageOf(w);
  m.Timestamp = kSundayMorning;
  return m;
}

TEST(Summary, UnsupportedAndUntimedNumbers) {
  auto m = bare(1045);
  Decoded d = DecodeRTCMMessage(&m);
  EXPECT_FALSE(d.Record);
  EXPECT_TRUE(tervik::Is(d.Err, ErrUnsupportedMessage));
  EXPECT_EQ(d.Err.Text(), "unsupported RTCM message type: type 1045");
  EXPECT_EQ(m.Summary, "RTCM 1045(020): --:--:--.-- Galileo F/NAV Ephemeris");

  m = bare(1044, 7);
  DecodeRTCMMessage(&m);
  EXPECT_EQ(m.Summary, "RTCM 1044(007): QZSS Ephemeris");

  m = bare(4094);
  DecodeRTCMMessage(&m);
  EXPECT_EQ(m.Summary, "RTCM 4094(020): --:--:--.-- Unknown (4094)");

  // Numbers the frame parser never gives still print as "{}" and "{:03d}" would.
  for (const auto& [type, length] : {std::pair{-1, 2}, {-1, -5}, {-7, 0}, {4095, 1023}, {0, 1234}}) {
    tervik::rtcm::RTCMMessage odd;
    odd.Type = type;
    odd.Length = length;
    DecodeRTCMMessage(&odd);
    EXPECT_EQ(odd.Summary, fmt::format("RTCM {}({:03d}): --:--:--.-- Unknown ({})", type, length, type));
  }

  EXPECT_EQ(DecodeRTCMMessage(nullptr).Err.Text(), "nil message");
  EXPECT_EQ(DecodeSignalMessage(nullptr).Err.Text(), "nil message");
}

TEST(Summary, MSMLine) {
  // GPS MSM1: 7 satellites, signals in slots 2 and 10, 9 of the 14 cells set.
  MSMFixture f;
  f.type = 1071;
  f.satMask = 0x7Full << 57;
  f.sigMask = (1u << 30) | (1u << 22);
  f.cells = {true, true, true, true, true, true, true, true, true, false, false, false, false, false};
  f.epoch = 5000 + 500;  // 5.5 s into the week
  auto m = MessageOf(f.build());
  m.Timestamp = kSundayMorning;
  Decoded d = DecodeRTCMMessage(&m);
  ASSERT_FALSE(d.Err) << d.Err.Text();
  ASSERT_TRUE(d.Record && std::holds_alternative<MSMData>(*d.Record));
  EXPECT_EQ(m.Summary, fmt::format("RTCM 1071({:03d}): 00:00:05.50 GPS MSM1, Sats=7, Cells=9, L1C(1C) L2W(2W), sync=1",
                                   m.Length));

  // No named signal: the short form.
  f.sigMask = 1u << 31;
  f.cells = {};
  f.sync = false;
  m = MessageOf(f.build());
  m.Timestamp = kSundayMorning;
  DecodeRTCMMessage(&m);
  EXPECT_TRUE(m.Summary.ends_with("GPS MSM1, Sats=7, Cells=7, sync=0")) << m.Summary;

  // SBAS and NavIC MSMs only through the signal path.
  f.type = 1107;
  f.sigMask = 1u << 30;
  m = MessageOf(f.build());
  m.Timestamp = kSundayMorning;
  d = DecodeRTCMMessage(&m);
  EXPECT_TRUE(tervik::Is(d.Err, ErrUnsupportedMessage));
  d = DecodeSignalMessage(&m);
  ASSERT_FALSE(d.Err);
  EXPECT_TRUE(m.Summary.ends_with("Unknown (1107), Sats=7, Cells=7, 1C, sync=0")) << m.Summary;
  f.type = 1137;
  f.sigMask = 1u << 10;  // slot 22: 5A
  m = MessageOf(f.build());
  d = DecodeSignalMessage(&m);
  ASSERT_FALSE(d.Err);
  EXPECT_EQ(std::get<MSMData>(*d.Record).Header.GNSSID, 6);
  EXPECT_TRUE(m.Summary.ends_with("Unknown (1137), Sats=7, Cells=7, L5A(5A), sync=0")) << m.Summary;
}

TEST(Summary, Epochs) {
  const detail::ReferenceTime sunday = detail::referenceTimeOf(bare(1077));
  EXPECT_DOUBLE_EQ(sunday.weekSeconds, 5);
  EXPECT_DOUBLE_EQ(sunday.daySeconds, 5);

  MSMHeader h;
  h.GNSSID = 5;
  h.Epoch = 0;
  EXPECT_EQ(detail::formatMSMEpoch(h, sunday), "00:00:14.00");
  h.GNSSID = 1;
  h.Epoch = 3 * 3600 * 1000;
  EXPECT_EQ(detail::formatMSMEpoch(h, sunday), "00:00:18.00");
  // The end of the previous week seen from Sunday morning.
  h.GNSSID = 0;
  h.Epoch = 604799 * 1000;
  EXPECT_EQ(detail::formatMSMEpoch(h, sunday), "23:59:59.00");
  h.Epoch = 604799 * 1000 + 990;
  EXPECT_EQ(detail::formatMSMEpoch(h, sunday), "23:59:59.99");

  EXPECT_EQ(detail::formatFromSecondsFloat(59.996), "00:01:00.00");
  EXPECT_EQ(detail::formatFromSecondsFloat(86400 - 0.004), "00:00:00.00");
  EXPECT_EQ(detail::formatFromSecondsFloat(3661.234), "01:01:01.23");
  // Times just before midnight (of the previous week or day) stay before midnight.
  EXPECT_EQ(detail::formatFromSecondsFloat(-5), "23:59:55.00");
  h.GNSSID = 1;
  h.Epoch = 3600 * 1000;  // 01:00 Moscow time is 22:00 UTC of the day before
  EXPECT_EQ(detail::formatMSMEpoch(h, sunday), "22:00:18.00");
  EXPECT_EQ(detail::formatFromSecondsFloat(86400 * 3 + 45296.5), "12:34:56.50");
}

// The summary decides most unwrapping from an estimate of the reference; epochs within a
// millisecond of half a period from it, and references at the very end or start of a week or
// day, must come out as the exact reference gives them.
TEST(Summary, EpochsNearTheUnwrapBoundariesFollowTheExactReference) {
  const std::vector<tervik::Time> receptions = {
      tervik::Time::Date(2024, 8, 18, 0, 0, 5, 400'000),         // Sunday morning
      tervik::Time::Date(2024, 8, 17, 23, 59, 59, 999'600'000),  // the last moment of a week
      tervik::Time::Date(2024, 8, 18, 0, 0, 0, 300'000),         // the first moment of a week
      tervik::Time::Date(2024, 8, 21, 12, 0, 0, 200'000),        // mid-week
      tervik::Time::Date(2024, 8, 20, 23, 59, 59, 999'900'000),  // the end of a day
      // Half a day back from it lies 0.4 ms below the epoch 06:32:03.435, whose hundredths
      // depend on whether the GLONASS day is unwrapped.
      tervik::Time::Date(2024, 8, 22, 18, 32, 3, 434'600'000),
      // Boundaries a tenth of a microsecond from a whole millisecond.
      tervik::Time::Date(2024, 8, 22, 7, 30, 0, 100),
      tervik::Time::Date(2024, 8, 22, 7, 30, 0, 999'999'900),
      tervik::Time::Date(2031, 2, 3, 4, 5, 6, 100),
  };
  int checked = 0;
  for (const tervik::Time& at : receptions) {
    for (const auto& [type, period] : {std::pair{1077, 604800.0}, {1087, 86400.0}}) {
      MSMFixture f;
      f.type = type;
      auto probe = MessageOf(f.build());
      probe.Timestamp = at;
      const detail::ReferenceTime exact = detail::referenceTimeOf(probe);
      const double ref = type == 1077 ? exact.weekSeconds : exact.daySeconds;
      for (double boundary : {ref - period / 2, ref + period / 2}) {
        for (int step = -2; step <= 2; ++step) {
          const double ms = std::floor(boundary * 1000) + step;
          if (ms < 0 || ms >= period * 1000) continue;
          f.epoch = static_cast<std::uint32_t>(ms);
          auto m = MessageOf(f.build());
          m.Timestamp = at;
          Decoded d = DecodeSignalMessage(&m);
          ASSERT_TRUE(d.Record) << d.Err.Text();
          const std::string want = detail::formatMSMEpoch(std::get<MSMData>(*d.Record).Header, exact);
          EXPECT_EQ(m.Summary.substr(m.Summary.find("): ") + 3, want.size()), want) << type << " " << ms;
          ++checked;
        }
      }
    }
  }
  EXPECT_EQ(checked, static_cast<int>(receptions.size()) * 2 * 5);  // one boundary of each lies in its period
}

// The reduction the epochs go through must be fmod to the bit: values one step either side of
// whole periods, reception times as they are, and the edges where the library takes over.
TEST(Summary, WholePeriodModuloIsFmod) {
  std::vector<double> values = {0.0, -0.0, 1e-300, 0.004, 43199.995, 0x1p52, 0x1p52 - 1, 1e300, -5, -604800.5,
                                std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  for (double k : {1.0, 2.0, 7.0, 3.0e3, 2.9e6, 4.0e9}) {
    for (double period : {86400.0, 604800.0}) {
      const double whole = k * period;
      values.insert(values.end(), {whole, std::nextafter(whole, 0.0), std::nextafter(whole, 1e300)});
    }
  }
  for (std::int64_t ns = 1'700'000'000'000'000'000; ns < 1'700'000'000'000'000'000 + 200'000'000'000'000; ns += 7'777'777'777'777) {
    values.push_back(static_cast<double>(ns) / 1e9 + 4 * 86400.0);
  }
  for (double period : {86400.0, 604800.0}) {
    for (double x : values) {
      const double want = std::fmod(x, period);
      const double got = detail::wholePeriodModulo(x, period);
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << x;
      } else {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
            << fmt::format("{} mod {}: {} for {}", x, period, got, want);
      }
    }
  }
}

TEST(Summary, StationAndObservationLines) {
  BitWriter w;
  w.put(1005, 12).put(25, 12).put(0, 10).put(38119656701ull, 38).put(0, 2).put(0, 38).put(0, 2).put(50936155606ull, 38);
  auto m = MessageOf(w);
  Decoded d = DecodeRTCMMessage(&m);
  ASSERT_FALSE(d.Err);
  EXPECT_EQ(m.Summary, "RTCM 1005(019): " + std::get<StationCoordinates>(*d.Record).String());

  BitWriter w6;
  w6.put(1006, 12).put(25, 12).put(0, 10).put(38119656701ull, 38).put(0, 2).put(0, 38).put(0, 2);
  w6.put(50936155606ull, 38).put(1000, 16);
  m = MessageOf(w6);
  d = DecodeRTCMMessage(&m);
  ASSERT_FALSE(d.Err);
  const auto& alt = std::get<StationCoordinatesAlt>(*d.Record);
  EXPECT_EQ(m.Summary, "RTCM 1006(021): --:--:--.-- " + alt.String());
  EXPECT_TRUE(m.Summary.ends_with(", AntH=0.100"));

  // 1004 with no satellites at 345600.5 s of week: four days and half a second.
  BitWriter o;
  o.put(1004, 12).put(1, 12).put(345600500, 30).put(0, 10);
  m = MessageOf(o);
  DecodeRTCMMessage(&m);
  EXPECT_EQ(m.Summary, "RTCM 1004(008): 00:00:00.50 Unknown (1004)");
}

TEST(Summary, SSRLines) {
  BitWriter w;
  w.put(1060, 12).put(171680, 20).put(0, 6).put(0, 4).put(0, 16).put(0, 4).put(0, 6);  // no satellites
  auto m = MessageOf(w);
  m.Timestamp = tervik::Time::Date(2024, 8, 19, 23, 0, 0, 0);  // Monday
  Decoded d = DecodeRTCMMessage(&m);
  ASSERT_FALSE(d.Err) << d.Err.Text();
  EXPECT_EQ(m.Summary, "RTCM 1060(009): 23:41:20.00 SSR Orbit and Clock Correction, sync=0");

  // A decoder error keeps the summary, without record or sync flag.
  BitWriter bad;
  bad.put(1065, 12).put(10, 20).put(1, 5).put(0, 1).put(0, 4).put(0, 16).put(0, 4).put(1, 6).put(3, 6);
  bad.put(3, 6).put(0, 5);
  m = MessageOf(bad);
  d = DecodeRTCMMessage(&m);
  EXPECT_EQ(d.Err.Text(), "invalid number of biases: 0");
  EXPECT_TRUE(m.Summary.ends_with("--:--:--.-- SSR Code Bias")) << m.Summary;
}

TEST(Summary, DecodeFailures) {
  auto shortStation = bare(1006, 3);  // 9 frame bytes
  EXPECT_EQ(DecodeRTCMMessage(&shortStation).Err, ErrDecodeFailed);
  EXPECT_TRUE(shortStation.Summary.empty());

  auto shortMSM = bare(1127, 3);
  EXPECT_EQ(DecodeRTCMMessage(&shortMSM).Err, ErrDecodeFailed);

  BitWriter ssr;
  ssr.put(1066, 12).put(0, 50).put(2, 6).put(5, 6).put(0, 6);
  auto m = MessageOf(ssr);
  EXPECT_EQ(DecodeRTCMMessage(&m).Err, ErrDecodeFailed);

  // A short 1033 is an ordinary error with a summary.
  auto shortInfo = bare(1033, 3);
  Decoded d = DecodeRTCMMessage(&shortInfo);
  EXPECT_EQ(d.Err.Text(), "message too short for receiver info");
  EXPECT_EQ(shortInfo.Summary, "RTCM 1033(003): --:--:--.-- Receiver and Antenna Descriptor");
}

TEST(Descriptions, Table) {
  const std::pair<int, std::string> cases[] = {
      {1005, "Station Coordinates XYZ"},
      {1006, "Station Coordinates XYZ with Height"},
      {1007, "Antenna Descriptor"},
      {1008, "Antenna Descriptor and Serial Number"},
      {1019, "GPS Ephemeris"},
      {1020, "GLONASS Ephemeris"},
      {1033, "Receiver and Antenna Descriptor"},
      {1042, "BeiDou Ephemeris"},
      {1044, "QZSS Ephemeris"},
      {1045, "Galileo F/NAV Ephemeris"},
      {1046, "Galileo Ephemeris"},
      {1057, "SSR Orbit and Clock Correction"},
      {1062, "SSR Orbit and Clock Correction"},
      {1063, "SSR Code Bias"},
      {1068, "SSR Code Bias"},
      {1265, "SSR Phase Bias"},
      {1270, "SSR Phase Bias"},
      {1071, "GPS MSM1"},
      {1087, "GLONASS MSM7"},
      {1094, "Galileo MSM4"},
      {1115, "QZSS MSM5"},
      {1127, "BeiDou MSM7"},
      {1107, "Unknown (1107)"},
      {1137, "Unknown (1137)"},
      {1004, "Unknown (1004)"},
      {1078, "Unknown (1078)"},
      {1264, "Unknown (1264)"},
  };
  for (const auto& [type, want] : cases) EXPECT_EQ(GetMessageTypeDescription(type), want) << type;
}

}  // namespace
}  // namespace korvex::rtcm
