// NAV-PVT, the receiver's navigation solution message, decoded for the message log.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tervik/base/error.h"

namespace tervik::als {

// Payload bytes NAV-PVT needs; later bytes are ignored.
inline constexpr std::size_t NavPVTLen = 77;

struct NavPVT {
  std::uint32_t ITOW = 0;
  std::uint16_t Year = 0;
  std::uint8_t Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0;
  std::uint8_t Valid = 0;  // validity flags as transmitted
  std::uint32_t TAcc = 0;
  std::int32_t Nano = 0;  // fraction of the second, ns
  std::uint8_t FixType = 0;
  std::uint8_t Flags = 0;
  std::uint8_t NumSV = 0;
  double Lon = 0, Lat = 0;   // degrees
  double Height = 0;         // metres above the ellipsoid
  double HMSL = 0;           // metres above mean sea level
  double HAcc = 0, VAcc = 0;  // metres
  double VelN = 0, VelE = 0, VelD = 0, GSpeed = 0;  // raw values
  double SAcc = 0;
  double HeadAcc = 0;
  double PDOP = 0;
  double HeadMot = 0;

  // "NoFix", "DR", "2D", "3D", "GNSS+DR", "TimeOnly", or "Fix(%d)".
  std::string FixTypeName() const;
};

// Error: "ALS NAV-PVT payload too short: got %d, need %d".
Result<NavPVT> DecodeNavPVT(std::span<const std::uint8_t> payload);

}  // namespace tervik::als
