#include "tervik/protocol/rtcm/crc24q.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

namespace tervik::rtcm {
namespace {

// The 24-bit register lives in the top of a 32-bit word, so that big-endian data words can be
// XORed into it directly and the low byte stays zero.
constexpr std::uint32_t kPoly = 0x864CFBu << 8;

// Sixteen bytes per step: measured about a quarter faster than eight on frame-sized input, and
// the 16 KiB of tables still sit in the L1 cache.
constexpr std::size_t kSlices = 16;

using Tables = std::array<std::array<std::uint32_t, 256>, kSlices>;

// tables[k][b] is the register after feeding byte b followed by k zero bytes into a zero register:
// a multi-byte step combines the contributions of each byte at its distance from the step's end.
constexpr Tables makeTables() {
  Tables t{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t r = b << 24;
    for (int i = 0; i < 8; ++i) r = (r & 0x80000000u) ? (r << 1) ^ kPoly : r << 1;
    t[0][b] = r;
  }
  for (std::size_t k = 1; k < kSlices; ++k) {
    for (std::size_t b = 0; b < 256; ++b) {
      std::uint32_t prev = t[k - 1][b];
      t[k][b] = (prev << 8) ^ t[0][prev >> 24];
    }
  }
  return t;
}

constexpr Tables kTables = makeTables();

inline std::uint32_t loadBE32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = std::byteswap(v);
  return v;
}

// The contribution of the four bytes of `w` when `zeros` bytes follow them in the step.
inline std::uint32_t fold(std::uint32_t w, std::size_t zeros) {
  const auto& t = kTables;
  return t[zeros + 3][w >> 24] ^ t[zeros + 2][(w >> 16) & 0xFF] ^ t[zeros + 1][(w >> 8) & 0xFF] ^
         t[zeros][w & 0xFF];
}

}  // namespace

std::uint32_t Rtk_CRC24q(std::span<const std::uint8_t> data) {
  const std::uint8_t* p = data.data();
  std::size_t n = data.size();
  std::uint32_t r = 0;
  for (; n >= 16; p += 16, n -= 16) {
    r = fold(loadBE32(p) ^ r, 12) ^ fold(loadBE32(p + 4), 8) ^ fold(loadBE32(p + 8), 4) ^
        fold(loadBE32(p + 12), 0);
  }
  if (n >= 8) {
    r = fold(loadBE32(p) ^ r, 4) ^ fold(loadBE32(p + 4), 0);
    p += 8;
    n -= 8;
  }
  for (; n > 0; --n, ++p) r = (r << 8) ^ kTables[0][(r >> 24) ^ *p];
  return r >> 8;
}

}  // namespace tervik::rtcm
