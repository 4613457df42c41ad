// A light view of RTCM 3 Multiple Signal Messages (MSM4 to MSM7): header, satellite and signal
// masks, cell mask and each cell's carrier-to-noise ratio, with the signal codes and bands of the
// system attached.
//
// This is what the satellite tracker, message inventory, signal charts and replay pacing need.
// Ranges, phases and Doppler are skipped, not decoded; the observation decoder reads those.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tervik/base/error.h"
#include "tervik/protocol/rtcm/parser.h"
#include "tervik/protocol/rtcm/systems.h"

namespace tervik::rtcm {

// A satellite of the satellite mask. Both fields are the 1-based mask slot, which is the
// satellite number within its system (SBAS, QZSS and NavIC offsets are the consumer's business).
struct MSMSatellite {
  std::uint8_t MaskIndex = 0;
  std::uint8_t SatelliteID = 0;
};

// A signal of the signal mask. MaskIndex and SignalID are the 1-based slot; Code and Band come
// from the system's tables and are empty where those have no entry.
struct MSMSignal {
  std::uint8_t MaskIndex = 0;
  std::uint8_t SignalID = 0;
  std::string Code;
  std::string Band;
};

// One observed (satellite, signal) pair of the cell mask.
struct MSMCell {
  rtcm::Constellation Constellation;
  std::uint8_t SatelliteID = 0;
  std::uint8_t SignalID = 0;
  std::string Code;
  std::string Band;
  // 0-based positions in MSMMessage::Satellites and ::Signals.
  std::uint8_t SatelliteIndex = 0;
  std::uint8_t SignalIndex = 0;
  // The transmitted C/N0 field: 6 bits in 1 dB-Hz steps (MSM4/5), 10 bits in 1/16 dB-Hz (MSM6/7).
  std::uint16_t CNRRaw = 0;
  // C/N0 in dB-Hz.
  double CNR = 0;
  // True for every parsed cell, a zero C/N0 included.
  bool Valid = false;
};

struct MSMMessage {
  std::uint16_t MessageType = 0;
  // MSM level: 4, 5, 6 or 7.
  std::uint8_t Version = 0;
  rtcm::System System{};
  std::uint8_t GNSSID = 0;
  rtcm::Constellation Constellation;
  std::uint16_t StationID = 0;
  rtcm::TimeSystem TimeSystem;
  // Epoch as transmitted: 30-bit milliseconds of week, or for GLONASS 27-bit milliseconds of day
  // (RawEpochBits says which), with GLONASS's 3-bit day of week apart.
  std::uint32_t RawEpoch = 0;
  std::uint8_t RawEpochBits = 0;
  std::uint8_t GLONASSDayOfWeek = 0;
  bool MultipleMessage = false;
  std::uint8_t IssueOfData = 0;
  std::uint8_t ClockSteering = 0;
  std::uint8_t ExternalClock = 0;
  bool Smoothing = false;
  std::uint8_t SmoothingInterval = 0;
  // Masks in transmission order: slot 1 is the most significant bit.
  std::uint64_t SatelliteMask = 0;
  std::uint32_t SignalMask = 0;
  // SatelliteCount x SignalCount entries, satellite-major.
  std::vector<bool> CellMask;
  int SatelliteCount = 0;
  int SignalCount = 0;
  int ValidCellCount = 0;
  std::vector<MSMSatellite> Satellites;  // in slot order
  std::vector<MSMSignal> Signals;        // in slot order
  std::vector<MSMCell> Cells;            // in cell-mask order
};

// Checks the frame in message->Data (preamble, zero reserved bits, length, CRC-24Q) and parses
// its payload. Errors: "rtcm: nil message", "rtcm: invalid frame", "rtcm: incomplete frame",
// "rtcm: invalid frame CRC24Q", and those of ParseMSMPayload.
Result<MSMMessage> ParseMSM(const RTCMMessage* message);

// Parses a bare MSM4-7 payload. Errors: "rtcm: unsupported MSM message type %d",
// "rtcm: MSM has no satellites or signals", "rtcm: MSM cell mask too large: %d" (more than 64
// cells) and "rtcm: truncated MSM payload at bit %d" (where the read that ran out started).
// Bits after the last cell field are not looked at.
Result<MSMMessage> ParseMSMPayload(std::span<const std::uint8_t> payload);

// ParseMSM and ParseMSMPayload into `out`, whose lists and texts keep their storage: a consumer
// of every frame of a stream keeps one message and parses without allocating. On success `out`
// is what the other form returns; on error it holds nothing worth reading.
Error ParseMSM(const RTCMMessage* message, MSMMessage& out);
Error ParseMSMPayload(std::span<const std::uint8_t> payload, MSMMessage& out);

}  // namespace tervik::rtcm
