#include "internal/rtcm/gnss.h"

#include <cmath>

namespace korvex::rtcm {
namespace {

constexpr std::int64_t kGPSEpochUnix = 315964800;  // 1980-01-06 00:00:00 UTC
constexpr std::int64_t kWeekSeconds = 604800;

}  // namespace

int SatNo(int sys, int prn) {
  if (prn <= 0) return 0;
  switch (sys) {
    case kSysGPS:
      return prn <= 32 ? prn : 0;
    case kSysGLONASS:
      return prn <= 27 ? 32 + prn : 0;
    case kSysGalileo:
      return prn <= 36 ? 59 + prn : 0;
    case kSysQZSS:
      return prn >= 193 && prn <= 202 ? 96 + prn - 193 : 0;
    case kSysBeiDou:
      return prn <= 63 ? 105 + prn : 0;
    case kSysSBAS:
      return prn >= 120 && prn <= 158 ? 169 + prn - 120 : 0;
    default:
      return 0;
  }
}

int GetCurrentGPSWeek() {
  return static_cast<int>((tervik::Time::Now().Unix() - kGPSEpochUnix) / kWeekSeconds);
}

tervik::Time GpsT2Time(int week, double tow) {
  const std::int64_t seconds = kGPSEpochUnix + std::int64_t{week} * kWeekSeconds;
  return tervik::Time::FromUnixNano(seconds * 1'000'000'000 + std::llround(tow * 1e9));
}

LatLonHeight EcefToLla(double x, double y, double z) {
  constexpr double a = 6378137.0;
  constexpr double b = 6356752.314245179;
  constexpr double e2 = 0.006694379990141317;
  constexpr double ep2b = 42841.31151331357;  // e'^2 * b
  constexpr double e2a = 42697.67270717997;   // e^2 * a
  const double p = std::hypot(x, y);
  const double theta = std::atan2(a * z, b * p);
  const double s = std::sin(theta);
  const double c = std::cos(theta);
  const double lat = std::atan2(z + ep2b * s * s * s, p - e2a * c * c * c);
  const double lon = std::atan2(y, x);
  const double sinLat = std::sin(lat);
  const double n = a / std::sqrt(1 - e2 * sinLat * sinLat);
  constexpr double deg = 180.0 / 3.14159265358979323846;
  return {.Lat = lat * deg, .Lon = lon * deg, .Alt = p / std::cos(lat) - n};
}

}  // namespace korvex::rtcm
