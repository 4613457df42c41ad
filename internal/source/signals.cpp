#include "internal/source/signals.h"

#include <charconv>
#include <optional>

#include <fmt/format.h>

#include "tervik/base/strconv.h"

namespace korvex::source {
namespace {

int number(const std::string& text) { return tervik::Atoi(text).value_or(0); }

std::string_view prefixOfSystem(std::string_view system) {
  if (system == "GP" || system == "GPS") return "G";
  if (system == "GL" || system == "GLO") return "R";
  if (system == "GA" || system == "GAL") return "E";
  if (system == "GQ" || system == "QZ" || system == "QZSS") return "J";
  if (system == "GB" || system == "BD" || system == "BDS") return "C";
  if (system == "GI" || system == "IRNSS") return "I";
  if (system == "SBAS") return "S";
  return "";
}

std::string_view prefixOfNumber(int n) {
  if (n >= 301 && n <= 336) return "E";
  if (n >= 201 && n <= 263) return "C";
  if (n >= 193 && n <= 199) return "J";
  if (n >= 65 && n <= 96) return "R";
  if (n >= 1 && n <= 32) return "G";
  return "?";
}

}  // namespace

std::string PaddedNumber(std::string_view prefix, int n) {
  char digits[16];
  char* end = digits;
  if (n >= 0 && n < 10) *end++ = '0';
  end = std::to_chars(end, digits + sizeof digits, n).ptr;
  std::string out;
  out.reserve(prefix.size() + static_cast<std::size_t>(end - digits));
  out.append(prefix).append(digits, end);
  return out;
}

std::pair<bool, bool> Signal::Usage(const tervik::Time& now) const {
  if (Source != "NMEA") return {false, false};
  const bool fresh = Frozen || now.Sub(UsageUpdated) < GSAFreshFor;
  return {true, Used && !UsageUpdated.IsZero() && fresh};
}

std::string SatelliteLabel(const Signal& row) {
  if (!row.Label.empty()) return row.Label;
  int n = number(row.Satellite);
  std::string_view prefix = prefixOfSystem(row.System);
  if (prefix.empty()) prefix = prefixOfNumber(n);
  if (prefix == "R" && n >= 65 && n <= 96) n -= 64;
  else if (prefix == "E" && n >= 301 && n <= 336) n -= 300;
  else if (prefix == "C" && n >= 201 && n <= 263) n -= 200;
  else if (prefix == "J" && n >= 193 && n <= 199) n -= 192;
  return PaddedNumber(prefix, n);
}

std::string InventoryLabel(const tervik::receiver::Satellite& s) {
  const std::string& c = s.Constellation;
  std::string_view prefix = c == "GPS"    ? "G"
                            : c == "GLO"  ? "R"
                            : c == "GAL"  ? "E"
                            : c == "BDS"  ? "C"
                            : c == "QZSS" ? "J"
                            : c == "SBAS" ? "S"
                            : c == "NavIC" ? "I"
                                           : "?";
  return PaddedNumber(prefix, c == "QZSS" ? s.ID - 192 : s.ID);
}

const tervik::receiver::Satellite* MatchSatellite(const Signal& row,
                                                  const std::vector<tervik::receiver::Satellite>& list) {
  const int raw = number(row.Satellite);
  const bool nmea = row.Source == "NMEA";
  std::optional<std::string> label;  // the row's label, made once when first needed
  for (const auto& s : list) {
    if (nmea) {
      if (raw == s.RawID && s.Talker == row.System) return &s;
      if (row.System == "GN" || s.Constellation.empty()) continue;
      if (!label) label = SatelliteLabel(row);
      if (*label == InventoryLabel(s)) return &s;
    } else if (raw == s.RawID &&
               (s.Constellation == row.System || (s.Constellation == "NavIC" && row.System == "IRNSS"))) {
      return &s;
    }
  }
  return nullptr;
}

std::string StationLabel(int station) { return fmt::format("RTCM \u00b7 station {}", station); }

}  // namespace korvex::source
