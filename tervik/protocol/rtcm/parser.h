// The RTCM 3 transport frame, cut from a byte stream one byte at a time.
//
// Frame: 0xD3, 6 reserved bits and a 10-bit payload length, the payload (1 to 1023 bytes) and a
// CRC-24Q over everything before it, most significant byte first. The parser yields each frame
// whose CRC matches as an RTCMMessage with its message number and reference station ID.
//
// This parser drops a failed frame whole and does not rescan its bytes; the receiver's stream
// splitter, which must find frames hidden inside damaged data, does its own framing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tervik/base/error.h"
#include "tervik/base/function_ref.h"
#include "tervik/base/time.h"

namespace tervik::rtcm {

// One framed message.
struct RTCMMessage {
  // The message number (first 12 payload bits); -1 when the payload is shorter than 3 bytes.
  int Type = 0;
  // Payload length in bytes.
  int Length = 0;
  // The whole frame: header, payload and the 3 CRC bytes.
  std::vector<std::uint8_t> Data;
  // Local time at which the frame was completed.
  Time Timestamp;
  // Payload bits 12-23; 0 when the payload is shorter than 3 bytes.
  std::uint16_t StationID = 0;
  // One-line description, left empty by the parser for the message decoder to fill.
  std::string Summary;
};

// What one byte fed to a Parser produced. `complete` is true exactly when `message` is set.
struct FeedResult {
  bool complete = false;
  std::optional<RTCMMessage> message;
  Error err;
};

// Incremental frame parser; a default-constructed parser is hunting for a preamble.
class Parser {
 public:
  // Takes the next stream byte. Returns the message when this byte completes a frame with a
  // matching CRC. A header announcing a zero-length payload gives the error
  // "invalid rtcm payload length 0" and resumes hunting; a CRC mismatch drops the frame
  // silently. Allocates only for the copy of a completed frame.
  FeedResult Feed(std::uint8_t b);

  // Feed of every byte of `data` in order, calling `result` for each byte that completed a
  // frame or reported an error. Payload bytes are taken in runs, so whole frames go through at
  // the speed of a copy.
  void Feed(std::span<const std::uint8_t> data, FunctionRef<void(FeedResult&&)> result);

 private:
  enum class parserState : std::uint8_t {
    hunting,
    lengthHigh,
    lengthLow,
    payload,
    crc1,
    crc2,
    crc3,
  };

  static constexpr std::size_t kMaxFrame = 3 + 1023 + 3;

  parserState state_ = parserState::hunting;
  // The frame so far: preamble, length bytes, payload, then the received CRC bytes.
  std::array<std::uint8_t, kMaxFrame> buffer_{};
  std::size_t size_ = 0;
  std::size_t expectedSize_ = 0;
};

namespace detail {

struct MessageMetadata {
  int type = -1;
  std::uint16_t stationID = 0;
};

// The message number and reference station ID at the start of a payload; (-1, 0) when the
// payload is shorter than 3 bytes.
MessageMetadata extractMessageMetadata(std::span<const std::uint8_t> payload);

}  // namespace detail
}  // namespace tervik::rtcm
