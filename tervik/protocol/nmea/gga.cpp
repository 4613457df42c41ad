#include "tervik/protocol/nmea/gga.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "tervik/base/strconv.h"
#include "tervik/protocol/nmea/fields.h"
#include "tervik/protocol/nmea/sentence.h"

namespace tervik::nmea {
namespace {

constexpr std::size_t kGGAFields = 14;

// NMEA writes angles as degrees and minutes run together: dddmm.mmmm.
double degreesFromNMEA(double v) {
  const double d = std::floor(v / 100);
  return d + (v - 100 * d) / 60;
}

// Signed decimal degrees from a dddmm.mmmm field; 0 when the field is empty or not a number.
double coordinate(std::string_view field, std::string_view dir, std::string_view negative) {
  if (field.empty()) return 0;
  auto v = ParseFloat(field);
  if (!v) return 0;
  const double deg = degreesFromNMEA(*v);
  return dir == negative ? -deg : deg;
}

GGAData fromFields(const std::vector<std::string>& f) {
  GGAData g;
  g.Time = f[0];
  g.Latitude = coordinate(f[1], f[2], "S");
  g.LatDir = f[2];
  g.Longitude = coordinate(f[3], f[4], "W");
  g.LonDir = f[4];
  g.Quality = detail::intField(f[5]);
  g.NumSats = detail::intField(f[6]);
  g.HDOP = detail::floatField(f[7]);
  g.Altitude = detail::floatField(f[8]);
  g.AltUnit = f[9];
  g.GeoidSep = detail::floatField(f[10]);
  g.GeoidUnit = f[11];
  g.DGPSAge = detail::floatField(f[12]);
  g.DGPSStaID = f[13];
  return g;
}

bool validCoordinate(double v, double limit, std::string_view dir, std::string_view allowed) {
  const double d = std::floor(v / 100);
  const double minutes = v - 100 * d;
  if (v < 0 || minutes >= 60 || d + minutes / 60 > limit) return false;
  return dir.size() == 1 && allowed.find(dir[0]) != std::string_view::npos;
}

bool validUTC(double t) {
  if (t < 0 || std::floor(t / 10000) > 23) return false;
  const auto hhmm = static_cast<std::int64_t>(std::floor(t / 100));
  return hhmm % 100 <= 59 && std::fmod(t, 100) < 60;
}

}  // namespace

Result<GGAData> ParseGGA(std::string_view line) {
  auto [s, err] = ParseNMEA(line);
  if (err) return Fail(err);
  if (!detail::typeIs(s.Type, "GGA")) return Fail(Error::New("not a GGA sentence"));
  if (s.Fields.size() < kGGAFields) return Fail(Error::New("not enough fields in GGA sentence"));
  return fromFields(s.Fields);
}

Result<GGAData> Position(std::string_view line) {
  auto [s, err] = Checked(line);
  if (err) return Fail(err);
  if (!detail::typeIs(s.Type, "GGA") || s.Fields.size() < kGGAFields) {
    return Fail(Error::New("not a complete GGA"));
  }
  const auto& f = s.Fields;

  double values[kGGAFields] = {};
  for (std::size_t i : {0, 1, 3, 5, 6, 8, 10}) {
    auto v = ParseFloat(f[i]);
    if (!v || !std::isfinite(*v)) return Fail(Errorf("invalid GGA field {}", i));
    values[i] = *v;
  }
  if (!validCoordinate(values[1], 90, f[2], "NS") || !validCoordinate(values[3], 180, f[4], "EW")) {
    return Fail(Error::New("invalid coordinate"));
  }
  if (!validUTC(values[0])) return Fail(Error::New("invalid UTC"));
  auto quality = Atoi(f[5]);
  if (!quality || *quality < 1 || *quality > 8) return Fail(Error::New("no valid fix"));
  auto sats = Atoi(f[6]);
  if (!sats || *sats < 0) return Fail(Error::New("invalid satellite count"));
  if (f[9] != "M" || f[11] != "M") return Fail(Error::New("height units must be metres"));
  return fromFields(f);
}

}  // namespace tervik::nmea
