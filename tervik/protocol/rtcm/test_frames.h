// Building RTCM payloads and frames bit by bit for tests.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tervik/protocol/rtcm/crc24q.h"
#include "tests/support/test_data.h"

namespace tervik::rtcm::testing {

// Appends big-endian bit fields, as RTCM packs them.
class BitWriter {
 public:
  BitWriter& put(std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
      if (bits_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<std::uint8_t>(0x80u >> (bits_ % 8));
      ++bits_;
    }
    return *this;
  }
  std::size_t bits() const { return bits_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t bits_ = 0;
};

// A complete frame around `payload`, with a correct CRC unless `corruptCRC`, and `reserved` in the
// six reserved header bits.
inline std::vector<std::uint8_t> Frame(const std::vector<std::uint8_t>& payload,
                                       bool corruptCRC = false, std::uint8_t reserved = 0) {
  std::vector<std::uint8_t> f;
  f.reserve(payload.size() + 6);
  f.push_back(0xD3);
  f.push_back(static_cast<std::uint8_t>((reserved << 2) | (payload.size() >> 8)));
  f.push_back(static_cast<std::uint8_t>(payload.size() & 0xFF));
  for (std::uint8_t b : payload) f.push_back(b);
  std::uint32_t crc = Rtk_CRC24q(f) ^ (corruptCRC ? 1u : 0u);
  f.push_back(static_cast<std::uint8_t>(crc >> 16));
  f.push_back(static_cast<std::uint8_t>(crc >> 8));
  f.push_back(static_cast<std::uint8_t>(crc));
  return f;
}

// A hand-made MSM4-7 payload (build) and the masks of its 1-based slots (satSlots, sigSlots).
// What a hand-made MSM carries. Skipped fields are filled with ones, so that a parser that skips
// the wrong number of bits reads ones instead of the intended C/N0 values.
struct Fixture {
  int type = 1077;
  int station = 0;
  std::uint32_t epoch = 0;  // GLONASS: 27-bit time of day
  int dayOfWeek = 0;        // GLONASS only
  bool multiple = false;
  int iods = 0, clockSteering = 0, externalClock = 0, smoothingInterval = 0;
  bool smoothing = false;
  std::uint64_t satMask = 0;
  std::uint32_t sigMask = 0;
  std::vector<bool> cells = {};        // empty: every cell set
  std::vector<std::uint16_t> cn = {};  // per set cell; missing values are 0
};

inline std::vector<std::uint8_t> build(Fixture f) {
  const int level = f.type % 10;
  const bool glonass = f.type / 10 == 108;
  const int nCells = std::popcount(f.satMask) * std::popcount(f.sigMask);
  if (f.cells.empty()) f.cells.assign(static_cast<std::size_t>(nCells), true);
  const int nSet = static_cast<int>(std::count(f.cells.begin(), f.cells.end(), true));
  const int satBits = (level == 5 || level == 7) ? 36 : 18;
  const int before = level >= 6 ? 55 : 42;
  const int cnBits = level >= 6 ? 10 : 6;
  const int after = (level == 5 || level == 7) ? 15 : 0;

  BitWriter w;
  w.put(static_cast<std::uint64_t>(f.type), 12).put(static_cast<std::uint64_t>(f.station), 12);
  if (glonass) {
    w.put(static_cast<std::uint64_t>(f.dayOfWeek), 3).put(f.epoch, 27);
  } else {
    w.put(f.epoch, 30);
  }
  w.put(f.multiple, 1).put(static_cast<std::uint64_t>(f.iods), 3).put(0, 7);
  w.put(static_cast<std::uint64_t>(f.clockSteering), 2);
  w.put(static_cast<std::uint64_t>(f.externalClock), 2);
  w.put(f.smoothing, 1).put(static_cast<std::uint64_t>(f.smoothingInterval), 3);
  w.put(f.satMask, 64).put(f.sigMask, 32);
  for (bool c : f.cells) w.put(c, 1);
  for (int i = 0; i < std::popcount(f.satMask) * satBits; ++i) w.put(1, 1);
  for (int i = 0; i < nSet * before; ++i) w.put(1, 1);
  for (int i = 0; i < nSet; ++i) {
    w.put(static_cast<std::size_t>(i) < f.cn.size() ? f.cn[static_cast<std::size_t>(i)] : 0,
          cnBits);
  }
  for (int i = 0; i < nSet * after; ++i) w.put(1, 1);
  return w.bytes();
}

inline std::uint64_t satSlots(std::initializer_list<int> slots) {
  std::uint64_t m = 0;
  for (int s : slots) m |= std::uint64_t{1} << (64 - s);
  return m;
}

inline std::uint32_t sigSlots(std::initializer_list<int> slots) {
  std::uint32_t m = 0;
  for (int s : slots) m |= std::uint32_t{1} << (32 - s);
  return m;
}

inline std::vector<std::uint8_t> ReadCapture(const std::string& name) {
  const std::string bytes = korvex::testing::ReadTestData("rtcm3/" + name);
  return {bytes.begin(), bytes.end()};
}

}  // namespace tervik::rtcm::testing
