// Builders of well-formed frames for tests: NMEA sentences with their checksum, RTCM 3 frames with
// their CRC-24Q and ALS frames with their Fletcher checksum.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "tervik/protocol/rtcm/test_frames.h"

namespace tervik::receiver::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ToBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// "$" + body + "*" + checksum + ending.
inline std::string NMEALine(std::string_view body, std::string_view ending = "\r\n") {
  std::uint8_t sum = 0;
  for (char c : body) sum ^= static_cast<std::uint8_t>(c);
  return fmt::format("${}*{:02X}{}", body, sum, ending);
}

// A complete RTCM 3 frame around `payload` (header byte 1 may carry reserved bits for tests).
inline Bytes RTCMFrame(const Bytes& payload, std::uint8_t reserved = 0) {
  return rtcm::testing::Frame(payload, false, reserved);
}

// A payload starting with a 12-bit message number followed by `extra` filler bytes, none of which
// could start a frame.
inline Bytes RTCMPayload(int messageNumber, std::size_t extra) {
  Bytes p{static_cast<std::uint8_t>(messageNumber >> 4),
          static_cast<std::uint8_t>((messageNumber & 0x0F) << 4)};
  for (std::size_t i = 0; i < extra; ++i) p.push_back(static_cast<std::uint8_t>(0x40 + i % 32));
  return p;
}

// A complete ALS frame: F1 D9, class, message, little-endian length, payload, Fletcher A and B.
inline Bytes ALSFrame(std::uint8_t cls, std::uint8_t msg, const Bytes& payload) {
  Bytes f;
  f.reserve(payload.size() + 8);
  for (std::uint8_t b : {std::uint8_t{0xF1}, std::uint8_t{0xD9}, cls, msg,
                         static_cast<std::uint8_t>(payload.size() & 0xFF),
                         static_cast<std::uint8_t>(payload.size() >> 8)}) {
    f.push_back(b);
  }
  for (std::uint8_t b : payload) f.push_back(b);
  std::uint8_t a = 0, b = 0;
  for (std::size_t i = 2; i < f.size(); ++i) {
    a = static_cast<std::uint8_t>(a + f[i]);
    b = static_cast<std::uint8_t>(b + a);
  }
  f.push_back(a);
  f.push_back(b);
  return f;
}

}  // namespace tervik::receiver::testing
