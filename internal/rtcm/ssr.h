// State-space corrections in this system's own grouping of message numbers: 1057-1062 orbit and
// clock, 1063-1068 code bias, 1265-1270 phase bias. Every message starts with one header layout
// and a list of its satellites' IDs; the corrections follow.
#pragma once

#include <cstdint>
#include <vector>

#include "tervik/base/error.h"
#include "tervik/protocol/rtcm/parser.h"

namespace korvex::rtcm {

struct SSRHeader {
  int MessageType = 0;
  int GNSSID = 0;
  std::uint32_t Epoch = 0;  // seconds (of week; of day for GLONASS)
  std::uint8_t UpdateInterval = 0;
  bool MultipleMessage = false;
  bool SatelliteReferenceDatum = false;
  std::uint8_t IODSSRIndicator = 0;
  std::uint16_t SSRProviderID = 0;
  std::uint8_t SolutionID = 0;
  int NumSatellites = 0;
  std::uint64_t SatelliteMask = 0;  // bit ID - 1 for each listed satellite
};

struct SSROrbitCorrection {
  int SatID = 0;
  std::uint8_t IODE = 0;
  double DeltaRadial = 0, DeltaAlongTrack = 0, DeltaCrossTrack = 0;           // m
  double DotDeltaRadial = 0, DotDeltaAlongTrack = 0, DotDeltaCrossTrack = 0;  // m/s
};

struct SSRClockCorrection {
  int SatID = 0;
  double DeltaClockC0 = 0;  // m
  double DeltaClockC1 = 0;  // m/s
  double DeltaClockC2 = 0;  // m/s^2
};

struct SSROrbitClockCorrection {
  SSRHeader Header;
  std::vector<SSROrbitCorrection> OrbitCorrections;
  std::vector<SSRClockCorrection> ClockCorrections;
};

struct SSRCodeBias {
  int SatID = 0;
  int NumBiases = 0;
  std::vector<std::uint8_t> SignalIDs;
  std::vector<double> CodeBiases;  // m
};

struct SSRCodeBiasCorrection {
  SSRHeader Header;
  std::vector<SSRCodeBias> CodeBiases;
};

struct SSRPhaseBias {
  int SatID = 0;
  int NumBiases = 0;
  double YawAngle = 0;  // rad
  double YawRate = 0;   // rad/s
  std::vector<std::uint8_t> SignalIDs;
  std::vector<bool> IntegerIndicators;
  std::vector<bool> WideLaneIntegerIndicators;
  std::vector<std::uint8_t> DiscontinuityCounters;
  std::vector<double> PhaseBiases;  // m
};

struct SSRPhaseBiasCorrection {
  SSRHeader Header;
  std::vector<SSRPhaseBias> PhaseBiases;
};

struct SSRHeaderResult {
  SSRHeader header;
  std::size_t next = 0;  // first bit after the satellite list
};

// Errors: "nil message", "unknown SSR message type: %d", and ErrDecodeFailed for a satellite
// list that holds ID 0.
tervik::Result<SSRHeaderResult> decodeSSRHeader(const tervik::rtcm::RTCMMessage* msg);

// One correction at bit `pos`; `pos` moves past it (135 and 76 bits). Fields past the end of the
// frame read as 0.
SSROrbitCorrection decodeSSROrbitCorrection(const tervik::rtcm::RTCMMessage& msg, std::size_t& pos);
SSRClockCorrection decodeSSRClockCorrection(const tervik::rtcm::RTCMMessage& msg, std::size_t& pos);

// Errors besides the header's: "invalid SSR orbit/clock message type: %d".
tervik::Result<SSROrbitClockCorrection> decodeSSROrbitClockCorrection(const tervik::rtcm::RTCMMessage& msg);
// Errors besides the header's: "invalid SSR code bias message type: %d", "invalid satellite ID:
// %d", "invalid number of biases: %d".
tervik::Result<SSRCodeBiasCorrection> decodeSSRCodeBias(const tervik::rtcm::RTCMMessage& msg);
// As decodeSSRCodeBias, with "invalid SSR phase bias message type: %d".
tervik::Result<SSRPhaseBiasCorrection> decodeSSRPhaseBias(const tervik::rtcm::RTCMMessage& msg);

}  // namespace korvex::rtcm
