/*
 * GetBitU gathers the bytes a field touches into a 64-bit word and shifts out the rest; GetBitU64
 * joins two GetBitU reads.
 */
#include "tervik/protocol/rtcm/bits.h"

namespace tervik::rtcm {

std::uint32_t GetBitU(std::span<const std::uint8_t> data, std::size_t pos, int width) {
  if (width <= 0) return 0;
  if (width > 32) width = 32;
  // A 32-bit field spans at most five bytes, which fit in 64 bits with room to shift.
  const std::size_t first = pos / 8;
  const std::size_t last = (pos + static_cast<std::size_t>(width) - 1) / 8;
  std::uint64_t acc = 0;
  for (std::size_t i = first; i <= last; ++i) acc = (acc << 8) | (i < data.size() ? data[i] : 0u);
  // Drops the bits after the field's last bit; for pos 12, width 8 over FF FF, acc 0xFF00 shifts
  // right by 4 and masks to 0xF0.
  const unsigned drop = static_cast<unsigned>(7 - (pos + static_cast<std::size_t>(width) - 1) % 8);
  acc >>= drop;
  return static_cast<std::uint32_t>(width >= 32 ? acc : acc & ((std::uint64_t{1} << width) - 1));
}

std::uint64_t GetBitU64(std::span<const std::uint8_t> data, std::size_t pos, int width) {
  if (width <= 32) return GetBitU(data, pos, width);
  if (width > 64) width = 64;
  // The high bits are read first, then the low 32 right after them.
  const int high = width - 32;
  return (std::uint64_t{GetBitU(data, pos, high)} << 32) |
         GetBitU(data, pos + static_cast<std::size_t>(high), 32);
}

}  // namespace tervik::rtcm
