// Whole-field readers for the RTCM 3 message decoders.
//
// Decoders address fields by absolute bit position within the whole frame (payload bit k is frame
// bit 24 + k), most significant bit first. Unlike the framing layer's readers, these are
// all-or-nothing: a field that does not lie entirely inside the bytes reads as 0, so a short or
// damaged frame yields zeros, never bits from outside it and never half a field.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "tervik/protocol/rtcm/bits.h"

namespace korvex::rtcm {

// True when the `len` bits at `pos` lie entirely inside the bytes.
inline bool FieldInside(std::span<const std::uint8_t> bytes, std::size_t pos, int len) {
  return len > 0 && pos <= bytes.size() * 8 && static_cast<std::size_t>(len) <= bytes.size() * 8 - pos;
}

namespace detail {

// The `len` bits (1 to 32) at `pos`, which the caller has checked lie inside the bytes. Away from
// the end of the bytes one unaligned 64-bit load serves; the decoders read millions of fields.
inline std::uint32_t bitsInside(std::span<const std::uint8_t> bytes, std::size_t pos, int len) {
  const std::size_t first = pos / 8;
  if (first + 8 <= bytes.size()) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + first, 8);
    word = std::byteswap(word);
    return static_cast<std::uint32_t>((word << (pos % 8)) >> (64 - len));
  }
  return tervik::rtcm::GetBitU(bytes, pos, len);
}

}  // namespace detail

// The unsigned value of the `len` bits (1 to 32) at bit `pos`; 0 for any other width.
inline std::uint32_t GetBitU(std::span<const std::uint8_t> bytes, std::size_t pos, int len) {
  if (len > 32 || !FieldInside(bytes, pos, len)) return 0;
  return detail::bitsInside(bytes, pos, len);
}

// As GetBitU for widths 1 to 64.
std::uint64_t GetBitU64(std::span<const std::uint8_t> bytes, std::size_t pos, int len);

// The field as a two's-complement number of `len` bits (1 to 32); a 32-bit field is taken as is.
inline std::int32_t GetBits(std::span<const std::uint8_t> bytes, std::size_t pos, int len) {
  if (len > 32 || !FieldInside(bytes, pos, len)) return 0;
  const std::uint32_t sign = std::uint32_t{1} << (len - 1);
  return static_cast<std::int32_t>((detail::bitsInside(bytes, pos, len) ^ sign) - sign);
}

// As GetBits for widths 1 to 64.
std::int64_t GetBits64(std::span<const std::uint8_t> bytes, std::size_t pos, int len);

// The field as a two's-complement number of `len` bits (1 to 32), widened to 64 bits (the
// signed differences of the legacy observation blocks).
std::int64_t GetBitsU(std::span<const std::uint8_t> bytes, std::size_t pos, int len);

// The field as a sign-magnitude number: the first bit is the sign, the other len - 1 bits the
// magnitude (GLONASS ephemeris fields). Widths 2 to 33.
std::int64_t GetBitsSignMagnitude(std::span<const std::uint8_t> bytes, std::size_t pos, int len);

}  // namespace korvex::rtcm
