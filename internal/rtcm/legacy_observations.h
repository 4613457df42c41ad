// The legacy GPS RTK observation messages 1001-1004; 1009-1012 are recognised but not decoded.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tervik/base/error.h"
#include "tervik/base/time.h"
#include "tervik/protocol/rtcm/parser.h"

namespace korvex::rtcm {

// Observations of one legacy message; values per satellite are [L1, L2].
struct ObservationData {
  tervik::Time Time;  // observation epoch in the current GPS week; zero when not decoded
  int StationID = 0;
  int N = 0;  // satellites kept
  std::vector<int> SatID;  // overall satellite numbers
  // Signal codes: L1 1 = C/A, 2 = P; L2 by the L2 code indicator 0..3 -> 6, 4, 7, 5.
  std::vector<std::array<std::uint8_t, 2>> Code;
  std::vector<std::array<double, 2>> L;    // carrier phase, cycles
  std::vector<std::array<double, 2>> P;    // pseudorange, metres
  std::vector<std::array<double, 2>> D;    // Doppler: not carried, always 0
  std::vector<std::array<double, 2>> SNR;  // C/N0, dB-Hz; 0 when not reported
  std::vector<std::array<std::uint8_t, 2>> LLI;  // 1 when the lock-time indicator is non-zero
};

// Decodes 1001 (satellites only) and 1004 (all values); 1002, 1003 and 1009-1012 give an empty
// record. Errors: "message too short for GPS header", "truncated RTCM 1004 observations", and
// ErrUnsupportedMessage ("...: type %d") for other numbers.
tervik::Result<ObservationData> decodeLegacyRTCMMessage(const tervik::rtcm::RTCMMessage& msg);

// The GPS RTK header shared by 1001-1004.
struct GPSHeader {
  int StationID = 0;
  bool Sync = false;
  int NumSatellites = 0;
  double TimeOfWeek = 0;  // seconds
};

// Fails with "message too short for GPS header" below 8 frame bytes; the time of week and the
// sync flag need more than 9 bytes, the satellite count at least 11, else they stay 0.
tervik::Result<GPSHeader> decodeGPSHeader(const tervik::rtcm::RTCMMessage& msg);

}  // namespace korvex::rtcm
