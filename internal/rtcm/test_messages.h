// RTCMMessage fixtures for the decoder tests: hand-built frames and the frames of real captures.
#pragma once

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "tervik/protocol/rtcm/parser.h"
#include "tervik/protocol/rtcm/test_frames.h"

namespace korvex::rtcm::testing {

using tervik::rtcm::testing::BitWriter;

// The message the frame parser would yield for `frame`, which is taken as it is (also when short
// or damaged), so that a decoder reading past its end trips the address sanitizer.
inline tervik::rtcm::RTCMMessage MessageOf(std::vector<std::uint8_t> frame) {
  tervik::rtcm::RTCMMessage m;
  m.Length = frame.size() >= 6 ? static_cast<int>(frame.size()) - 6 : 0;
  if (frame.size() >= 6) {
    auto meta = tervik::rtcm::detail::extractMessageMetadata(
        std::span<const std::uint8_t>(frame).subspan(3, frame.size() - 6));
    m.Type = meta.type;
    m.StationID = meta.stationID;
  }
  m.Data = std::move(frame);
  m.Timestamp = tervik::Time::FromUnixNano(0);
  return m;
}

// A framed message around the payload that `w` wrote.
inline tervik::rtcm::RTCMMessage MessageOf(const BitWriter& w) {
  return MessageOf(tervik::rtcm::testing::Frame(w.bytes()));
}

// A hand-made MSM of any level whose every satellite and cell carries the same field values, so
// that a field read from the wrong place shows.
struct MSMFixture {
  int type = 1077;
  std::uint32_t epoch = 123456789;
  int dayOfWeek = 5;  // GLONASS only
  bool sync = true;
  std::uint64_t satMask = (1ull << 63) | (1ull << 40);
  std::uint32_t sigMask = (1u << 30) | (1u << 16);  // slots 2 and 16
  std::vector<bool> cells = {};                     // empty: every cell set
  int rangeInteger = 70, extended = 9, rangeModulo = 512, roughRate = -300;
  int pseudorange = -1000, phase = 70000, lock = 5, half = 1, cn = 40, rate = -2000;

  BitWriter build() const {
    const int level = type % 10;
    const bool ext = level == 5 || level == 7, wide = level >= 6;
    const int nSat = std::popcount(satMask);
    std::vector<bool> mask = cells;
    if (mask.empty()) mask.assign(static_cast<std::size_t>(nSat * std::popcount(sigMask)), true);
    const int nCell = static_cast<int>(std::count(mask.begin(), mask.end(), true));
    BitWriter w;
    w.put(static_cast<std::uint64_t>(type), 12).put(42, 12);
    if (type / 10 == 108) {
      w.put(static_cast<std::uint64_t>(dayOfWeek), 3).put(epoch, 27);
    } else {
      w.put(epoch, 30);
    }
    w.put(sync, 1).put(3, 3).put(0, 7).put(1, 2).put(2, 2).put(1, 1).put(4, 3);
    w.put(satMask, 64).put(sigMask, 32);
    for (bool c : mask) w.put(c, 1);
    auto each = [&w](int n, std::int64_t v, int width) {
      for (int i = 0; i < n; ++i) w.put(static_cast<std::uint64_t>(v) & ((1ull << width) - 1), width);
    };
    if (level >= 4) each(nSat, rangeInteger, 8);
    if (ext) each(nSat, extended, 4);
    each(nSat, rangeModulo, 10);
    if (ext) each(nSat, roughRate, 14);
    if (level != 2) each(nCell, pseudorange, wide ? 20 : 15);
    if (level >= 2) {
      each(nCell, phase, wide ? 24 : 22);
      each(nCell, lock, wide ? 10 : 4);
      each(nCell, half, 1);
    }
    if (level >= 4) each(nCell, cn, wide ? 10 : 6);
    if (ext) each(nCell, rate, 15);
    return w;
  }
};

// Every CRC-valid frame of a capture in the shared test data's rtcm3 folder.
inline std::vector<tervik::rtcm::RTCMMessage> CaptureMessages(const std::string& name) {
  std::vector<tervik::rtcm::RTCMMessage> out;
  tervik::rtcm::Parser parser;
  for (std::uint8_t b : tervik::rtcm::testing::ReadCapture(name)) {
    auto fed = parser.Feed(b);
    if (fed.message) out.push_back(std::move(*fed.message));
  }
  return out;
}

inline const std::vector<std::string>& CaptureNames() {
  static const std::vector<std::string> names = {
      "swift_week-rollover-STR24.rtcm3", "pygnssutils_ntrip_encode_none.bin", "pyrtcm_NTRIP-USCL00CHL0.log",
      "swift_clk.rtcm",                  "pyrtcm_NTRIP-1300-1302.log",        "pygnssutils_pygpsdata-rtcm3.log",
  };
  return names;
}

}  // namespace korvex::rtcm::testing
