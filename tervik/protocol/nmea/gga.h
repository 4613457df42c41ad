// GGA, the position-fix sentence: a lenient parser that reads whatever parses, and the strict
// check that decides whether a line is a position worth plotting and analysing.
#pragma once

#include <string>
#include <string_view>

#include "tervik/base/error.h"

namespace tervik::nmea {

// A parsed GGA sentence. Numbers that are empty or do not parse stay 0; texts are as written.
struct GGAData {
  std::string Time;  // UTC hhmmss.ss
  // Signed decimal degrees: negative when LatDir is exactly "S" / LonDir exactly "W".
  double Latitude = 0;
  std::string LatDir;
  double Longitude = 0;
  std::string LonDir;
  int Quality = 0;
  int NumSats = 0;
  double HDOP = 0;
  // Above mean sea level; the ellipsoidal height is Altitude + GeoidSep.
  double Altitude = 0;
  std::string AltUnit;
  double GeoidSep = 0;
  std::string GeoidUnit;
  double DGPSAge = 0;  // seconds
  std::string DGPSStaID;
};

// Parses a GGA sentence of any talker. Errors: those of ParseNMEA as they are,
// "not a GGA sentence", "not enough fields in GGA sentence" (fewer than 14).
Result<GGAData> ParseGGA(std::string_view line);

// The strict usable-position check: a checksummed, complete GGA with a real fix, in-range
// coordinates and time, and heights in metres. Errors, in the order checked: those of Checked,
// "not a complete GGA", "invalid GGA field %d" (time, latitude, longitude, quality, satellites,
// altitude or geoid separation not a finite number; the 0-based field index), "invalid
// coordinate", "invalid UTC", "no valid fix" (quality not an integer 1-8), "invalid satellite
// count", "height units must be metres".
Result<GGAData> Position(std::string_view line);

}  // namespace tervik::nmea
