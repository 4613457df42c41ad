// Frames: one NMEA sentence, RTCM 3 message or ALS binary frame cut from a receiver byte stream,
// and its protocol-independent identity (the receiver's unified message identifier) used as the
// key of message statistics and the message inventory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tervik/base/time.h"

namespace tervik::receiver {

// The protocol of a frame. Any stands for all protocols in subscription filters and is never
// carried by a decoded frame.
enum class Protocol : std::uint8_t { Any = 0, NMEA = 1, RTCM = 2, ALS = 3 };

// One decoded frame. Data is a copy owned by the frame, exactly as received: NMEA from "$" through
// the LF (a CR before it stays), RTCM from 0xD3 through the last CRC byte, ALS from 0xF1 through
// the second checksum byte.
struct Frame {
  receiver::Protocol Protocol = receiver::Protocol::Any;
  // RTCM: the message number; ALS: class x 256 + message; NMEA: 0.
  std::uint16_t ID = 0;
  std::vector<std::uint8_t> Data;
  // Local clock time at which the decoder completed the frame.
  Time Timestamp;
  // Rejected NMEA candidates the emitting decoder had counted so far.
  std::uint64_t NMEAErrors = 0;
};

// The identity and label of a frame. Compared field by field wherever it serves as a key.
struct FrameType {
  receiver::Protocol Protocol = receiver::Protocol::Any;
  // True when the frame maps to a unified identifier (always for ALS frames).
  bool Known = false;
  // The unified identifier when Known; the RTCM message number for an RTCM type without one;
  // 0 for an NMEA type without one.
  std::uint16_t ID = 0;
  // The identifier's name when Known (may be empty for an ALS identifier outside the name
  // table); otherwise "NMEA " + sentence type or "RTCM " + message number.
  std::string Name;

  // The display label: Name when not Known, "BXF-" + Name when Known, "BXF-0x%04X" when Known
  // without a name.
  std::string String() const;

  friend bool operator==(const FrameType&, const FrameType&) = default;
  friend auto operator<=>(const FrameType&, const FrameType&) = default;
};

// Maps a frame to its type. NMEA sentences are identified by the last three letters of their
// address field (GNGGA -> GGA); a sentence that does not parse has type "?".
FrameType IdentifyFrame(const Frame& frame);

}  // namespace tervik::receiver
