// Satellite systems as RTCM 3 Multiple Signal Messages name them: the system behind each MSM
// message number, its GNSS ID, constellation and time-system names, and the signal tables that
// turn an MSM signal slot into an observation code ("1C") and a band label ("L1C").
//
// The tables are constant and shared by every MSM consumer: the light MSM view here, the field
// decoder of observation messages (which indexes systems by GNSS ID) and the signal charts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tervik::rtcm {

// One bit per satellite system. Values outside the listed ones (0 included) name no system.
enum class System : std::uint8_t {
  GPS = 1,
  GLONASS = 2,
  Galileo = 4,
  QZSS = 8,
  SBAS = 16,
  BeiDou = 32,
  NavIC = 64,
};

// Constellation names: "GPS", "GLO", "GAL", "QZSS", "SBAS", "BDS", "NavIC".
using Constellation = std::string;

// Time-system names: "GPST", "GLOT", "GST", "QZSST", "SBAST", "BDT", "IRNST".
using TimeSystem = std::string;

// The RTCM GNSS ID: GPS 0, GLONASS 1, Galileo 2, SBAS 3, QZSS 4, BeiDou 5, NavIC 6; 0 for a value
// that names no system.
std::uint8_t GNSSID(System system);

// The system with that GNSS ID; System{0} for IDs above 6.
System SystemForGNSSID(std::uint8_t gnssID);

// The constellation and time-system names of a system; empty for a value that names no system.
std::string_view ConstellationName(System system);
std::string_view TimeSystemName(System system);

// The system of an MSM message number (MSM1 to MSM7: 1071-1077 GPS, 1081-1087 GLONASS,
// 1091-1097 Galileo, 1101-1107 SBAS, 1111-1117 QZSS, 1121-1127 BeiDou, 1131-1137 NavIC);
// System{0} for any other number.
System SystemForMessageType(int messageType);

// What an MSM signal slot means for one system.
struct SignalDefinition {
  std::uint8_t ID = 0;  // the 1-based signal slot
  std::string Code;     // two-character observation code; empty when the system has none there
  std::string Band;     // band label of that code; empty when unknown (always for SBAS)
};

// The definition of signal slot `signalID` of `system`. ID is always `signalID`.
SignalDefinition SignalDefinitionFor(System system, std::uint8_t signalID);

// The observation code of signal slot `signalID` of `system`; empty when there is none.
std::string SignalCode(System system, std::uint8_t signalID);

}  // namespace tervik::rtcm
