// CRC-24Q, the checksum of the RTCM 3 transport frame (the same CRC protects SBAS messages).
//
// Every RTCM frame of a device or correction stream is checked with it, often at more than a
// gigabyte per second, so the implementation works on sixteen bytes per step from constant tables.
#pragma once

#include <cstdint>
#include <span>

namespace tervik::rtcm {

// The CRC-24Q of `data`: generator 0x1864CFB, initial value 0, most significant bit first, no
// reflection and no final XOR. The result is in the low 24 bits. An RTCM frame carries it over
// the preamble, both length bytes and the payload, most significant byte first.
std::uint32_t Rtk_CRC24q(std::span<const std::uint8_t> data);

}  // namespace tervik::rtcm
