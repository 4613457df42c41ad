// Building RTCM payloads and frames bit by bit for tests.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tervik/protocol/rtcm/crc24q.h"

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

inline std::vector<std::uint8_t> ReadCapture(const std::string& name) {
  std::ifstream in(std::string(KORVEX_TESTDATA) + "/rtcm3/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tervik::rtcm::testing
