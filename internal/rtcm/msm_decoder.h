// Field-level decoding of Multiple Signal Messages MSM1-MSM7 of every system: header, satellite
// data and every cell's fine values, kept raw (scaled only where noted) so that consumers can
// rebuild ranges with the standard formulas.
//
// The light view in tervik/protocol/rtcm/msm.h serves the live signal charts; this decoder is
// the message log's and the field-exact one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tervik/base/error.h"
#include "tervik/protocol/rtcm/parser.h"

namespace korvex::rtcm {

struct MSMHeader {
  int MessageType = 0;
  std::uint16_t StationID = 0;
  // GPS 0, GLONASS 1, Galileo 2, SBAS 3, QZSS 4, BeiDou 5, NavIC 6.
  int GNSSID = 0;
  // Milliseconds of week; for GLONASS milliseconds of day (the day of week is not kept).
  std::uint32_t Epoch = 0;
  bool MultipleMessage = false;
  std::uint8_t IssueOfDataStation = 0;
  std::uint8_t ClockSteeringIndicator = 0;
  std::uint8_t ExternalClockIndicator = 0;
  bool SmoothingIndicator = false;
  std::uint8_t SmoothingInterval = 0;
  std::uint64_t SatelliteMask = 0;  // slot 1 in the most significant bit
  std::uint32_t SignalMask = 0;     // slot 1 in the most significant bit
  // Cell c (satellite-major) at bit (c mod 8) of byte (c div 8), least significant bit first.
  std::vector<std::uint8_t> CellMask;
  int NumSatellites = 0;
  int NumSignals = 0;
  int NumCells = 0;  // set cell-mask bits
};

struct MSMSatellite {
  int ID = 0;                     // 1-based satellite slot
  std::uint8_t RangeInteger = 0;  // whole milliseconds; 255 means not valid
  std::uint8_t ExtendedInfo = 0;  // MSM5/7; GLONASS frequency channel + 7
  double RangeModulo = 0;         // rough range modulo 1 ms, milliseconds
  double PhaseRangeRate = 0;      // rough phase-range rate, m/s (MSM5/7)
};

struct MSMSignal {
  int Type = 0;  // 1-based signal slot
  int Code = 0;  // getSignalCode of the slot
  // The raw signed fine values: pseudorange in 2^-24 ms (MSM1-5) or 2^-29 ms (MSM6/7), phase
  // range in 2^-29 / 2^-31 ms, phase-range rate in 0.0001 m/s.
  double Pseudorange = 0;
  double PhaseRange = 0;
  std::uint16_t PhaseRangeLockTime = 0;
  bool HalfCycleAmbiguity = false;
  double CNR = 0;  // dB-Hz
  double PhaseRangeRate = 0;
};

struct MSMData {
  MSMHeader Header;
  std::vector<MSMSatellite> Satellites;  // slot order
  std::vector<MSMSignal> Signals;        // cell order: satellite-major
  std::vector<int> Cells;                // NumCells zeros
};

// Decodes an MSM1-7 of the system `sys` (1 GPS, 2 GLONASS, 4 Galileo, 8 QZSS, 16 SBAS,
// 32 BeiDou, 64 NavIC). Errors: "nil message", "not an MSM message: type %d", "message too
// short for MSM header", "message too short for cell mask at bit %d". Signal data cut short by
// the end of the frame is not an error: those values stay 0.
tervik::Result<MSMData> decodeMSMMessage(const tervik::rtcm::RTCMMessage* msg, int sys);

// The MSM level 1-7 of a message number, 0 when it is none. Inline: every message asks.
inline int msmLevel(int messageType) {
  // The MSM ranges 1071-1077, 1081-1087, ..., 1131-1137: the last digit is the level.
  if (messageType < 1071 || messageType > 1137) return 0;
  const int level = messageType % 10;
  return level >= 1 && level <= 7 ? level : 0;
}

// Signal names of a signal mask in slot order ("L1C(1C)", or the bare code where the system has
// no band), without repeats; empty for GNSS IDs above 6.
std::vector<std::string> msmSignalNames(int gnssID, std::uint32_t signalMask);

// index + 1 when the 0-based signal index is one the system defines, else 0.
int getSignalCode(int gnssID, int index);

namespace detail {

// msmSignalNames(gnssID, signalMask) into the first entries of `names` (the others are left as
// they are); returns their number. The names live as long as the program.
std::size_t signalNamesOf(int gnssID, std::uint32_t signalMask, std::array<const std::string*, 32>& names);

struct HeaderResult {
  MSMHeader header;
  std::size_t next = 0;  // first bit after the cell mask
};

// decodeMSMMessage into `data`, which is left partly filled on an error; for callers that keep
// the record in place.
tervik::Error decodeMSMInto(const tervik::rtcm::RTCMMessage& msg, int sys, MSMData& data);

tervik::Result<HeaderResult> decodeMSMHeader(const tervik::rtcm::RTCMMessage& msg, int sys);
std::size_t decodeMSMSatellites(const tervik::rtcm::RTCMMessage& msg, MSMData& data, std::size_t pos, int level);
std::size_t decodeMSMSignals(const tervik::rtcm::RTCMMessage& msg, MSMData& data, std::size_t pos, int level);

}  // namespace detail
}  // namespace korvex::rtcm
