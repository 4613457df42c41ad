// Reading the big-endian bit fields of RTCM 3 payloads.
//
// RTCM packs fields of any width back to back, most significant bit first, with no byte
// alignment. These readers take absolute bit positions; a sequential reader with truncation
// errors belongs to the decoder that needs one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tervik::rtcm {

// The unsigned value of the `width` bits (0 to 32) starting at bit `pos` of `data`, bit 0 being
// the most significant bit of data[0]. The caller keeps pos + width within the data; bits beyond
// its end read as zero and wider requests read 32 bits, so a mistake gives a wrong value but
// never a read outside the span.
std::uint32_t GetBitU(std::span<const std::uint8_t> data, std::size_t pos, int width);

// As GetBitU for widths 0 to 64 (the MSM satellite mask is 64 bits wide); wider requests read 64.
std::uint64_t GetBitU64(std::span<const std::uint8_t> data, std::size_t pos, int width);

}  // namespace tervik::rtcm
