// Reference-station messages: antenna reference point coordinates (1005, 1006), antenna
// descriptors (1007, 1008) and the receiver and antenna descriptor (1033).
#pragma once

#include <cstdint>
#include <string>

#include "tervik/base/error.h"
#include "tervik/protocol/rtcm/parser.h"

namespace korvex::rtcm {

struct StationCoordinates {
  std::uint16_t StationID = 0;
  std::uint8_t ITRF = 0;  // realization year
  bool GPS = false;
  bool GLONASS = false;
  bool Galileo = false;
  bool ReferencePoint = false;  // reference-station indicator
  bool SingleReceiver = false;  // single receiver oscillator indicator
  double X = 0, Y = 0, Z = 0;   // antenna reference point, ECEF metres
  double Lat = 0, Lon = 0;      // degrees
  double Alt = 0;               // metres above the ellipsoid

  // "Station %d, Lat=%.8f, Lon=%.8f, Alt=%.3f"
  std::string String() const;
};

struct StationCoordinatesAlt : StationCoordinates {
  double AntennaHeight = 0;  // metres

  // "Station %d, Lat=%.8f, Lon=%.8f, Alt=%.3f, AntH=%.3f"
  std::string String() const;
};

struct AntennaDescriptor {
  std::uint16_t StationID = 0;
  std::uint8_t AntennaSetupID = 0;
  std::string AntennaType;
};

struct AntennaDescriptorSerial : AntennaDescriptor {
  std::string AntennaSerial;
};

struct ReceiverInfo {
  std::uint16_t StationID = 0;
  std::string ReceiverType;
  std::string ReceiverFirmware;
  std::string ReceiverSerial;
  std::string AntennaType;
  std::string AntennaSerial;
  std::uint8_t AntennaSetupID = 0;
};

// Each decoder fails with its wrong-number text ("not a station coordinates message", ...) and,
// below 10 frame bytes, its too-short text ("message too short for station coordinates", ...).
// Fields past the end of a frame that passes that check read as 0; texts end at the frame's end.
tervik::Result<StationCoordinates> decodeStationCoordinates(const tervik::rtcm::RTCMMessage& msg);
tervik::Result<StationCoordinatesAlt> decodeStationCoordinatesAlt(const tervik::rtcm::RTCMMessage& msg);
tervik::Result<AntennaDescriptor> decodeAntennaDescriptor(const tervik::rtcm::RTCMMessage& msg);
tervik::Result<AntennaDescriptorSerial> decodeAntennaDescriptorSerial(const tervik::rtcm::RTCMMessage& msg);
tervik::Result<ReceiverInfo> decodeReceiverInfo(const tervik::rtcm::RTCMMessage& msg);

}  // namespace korvex::rtcm
