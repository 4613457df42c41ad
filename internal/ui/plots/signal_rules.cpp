/*
 * Decides what the signal views show and in what colours. Rows are filtered by freshness and
 * source, then given a band group from their MSM signal code or GSV signal ID. They are cut to the
 * newest row per source, satellite and group, and grouped per satellite in a fixed system order.
 * The sky plot takes the newest fresh NMEA row per satellite that has a sky position, ordered so
 * used satellites come last. Colours start from the system colour, are darkened by band group and
 * age, then faded when a satellite is known to be unused.
 */
#include "internal/ui/plots/signal_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <set>
#include <tuple>
#include <unordered_map>

#include "tervik/protocol/rtcm/systems.h"

namespace korvex::ui {
namespace {

using source::Signal;

// A letter's index here is its sort rank; a letter not in the string ranks -1, ahead of all listed
// ones.
constexpr std::string_view kSystemOrder = "GREJCIS?";

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The MSM signal tables' system of a label's letter.
std::optional<tervik::rtcm::System> msmSystem(char letter) {
  using tervik::rtcm::System;
  switch (letter) {
    case 'G': return System::GPS;
    case 'R': return System::GLONASS;
    case 'E': return System::Galileo;
    case 'J': return System::QZSS;
    case 'C': return System::BeiDou;
    case 'S': return System::SBAS;
    case 'I': return System::NavIC;
    default: return std::nullopt;
  }
}

// The observation code of an MSM row: its own, else from its signal slot (the row's SignalID or
// the number after "MSM ").
std::string msmCode(const Signal& row, char system) {
  if (!row.Code.empty()) return row.Code;
  int slot = row.SignalID;
  if (slot == 0) {
    // Only reached for IDs starting with "MSM ", so the digits begin at 4. A non-number leaves
    // slot 0; "MSM 1077" parses to 1077, which is outside 1..32, so no code results.
    const std::string_view digits = std::string_view(row.ID).substr(4);
    if (std::from_chars(digits.data(), digits.data() + digits.size(), slot).ec != std::errc{}) {
      slot = 0;
    }
  }
  const std::optional<tervik::rtcm::System> sys = msmSystem(system);
  if (!sys || slot < 1 || slot > 32) return {};
  return tervik::rtcm::SignalCode(*sys, static_cast<std::uint8_t>(slot));
}

int msmFrequency(const Signal& row, char system) {
  // The first character of the code is its band digit, mapped here to a display group; 0 drops the
  // row from the chart. For example "1C" on G gives 1, while band 6 is kept only for J.
  const std::string code = msmCode(row, system);
  if (code.empty()) return 0;
  const char band = code[0];
  switch (system) {
    case 'C':
      switch (band) {
        case '1': case '2': return 1;
        case '5': return 3;
        case '6': return 4;
        case '7': return 2;
        default: return 0;
      }
    case 'E':
      switch (band) {
        case '1': return 1;
        case '5': return 3;
        case '6': return 4;
        case '7': case '8': return 2;
        default: return 0;
      }
    case 'G': case 'I': case 'J': case 'R': case 'S':
      switch (band) {
        case '1': return 1;
        case '2': return 2;
        case '5': return 3;
        case '6': return system == 'J' ? 4 : 0;
        default: return 0;
      }
    default: return 0;
  }
}

// NMEA rows by the GSV signal ID (one hexadecimal character) of their system.
int gsvFrequency(const Signal& row, char system) {
  // ID "L2" is group 2 on every system.
  if (row.ID == "L2") return 2;
  std::string_view id = row.ID;
  if (startsWith(id, "GSV ")) id.remove_prefix(4);
  // Anything but a single character left after the optional "GSV " prefix, such as "10", falls to
  // group 1. GSV rows therefore never get group 0.
  if (id.size() != 1) return 1;
  const char s = id[0];
  switch (system) {
    case 'C':
      switch (s) {
        case '5': return 3;
        case '6': case '7': case 'B': case 'C': return 2;
        case '8': case '9': case 'A': return 4;
        default: return 1;
      }
    case 'E':
      switch (s) {
        case '1': return 3;
        case '2': case '3': return 2;
        case '4': case '5': return 4;
        default: return 1;
      }
    case 'G': case 'J':
      switch (s) {
        case '5': case '6': return 2;
        case '7': case '8': return 3;
        case '9': case 'A': return system == 'J' ? 4 : 1;
        default: return 1;
      }
    case 'R': return s == '3' ? 2 : 1;
    default: return 1;
  }
}

// Known unused first, then unknown, then used.
int usageRank(const Signal& row, const tervik::Time& now) {
  const auto [known, used] = row.Usage(now);
  if (!known) return 1;
  return used ? 2 : 0;
}

}  // namespace

char labelSystem(std::string_view label) { return label.empty() ? '?' : label[0]; }

std::string_view labelNumber(std::string_view label) {
  return label.empty() ? label : label.substr(1);
}

graphics::Color systemColor(char letter) {
  for (const Constellation& c : kConstellations) {
    if (c.letter == letter) return c.color;
  }
  if (letter == 'I') return 0x007777;
  if (letter == 'S') return 0x777777;
  return 0x000000;
}

int systemOrder(char letter) {
  const std::size_t i = kSystemOrder.find(letter);
  return i == std::string_view::npos ? -1 : static_cast<int>(i);
}

// Only systems listed in kConstellations get sky dots; skySignals drops all the rest.
bool hasSkySymbol(char letter) {
  return std::any_of(kConstellations.begin(), kConstellations.end(),
                     [letter](const Constellation& c) { return c.letter == letter; });
}

// Scales each 8-bit channel of a 0xRRGGBB colour, truncating and clamping to 0..255. For example,
// 0x66 times 0.86 gives 87.
graphics::Color scaleColor(graphics::Color color, double factor) {
  auto channel = [&](int shift) {
    const double v = static_cast<double>((color >> shift) & 0xFF) * factor;
    return static_cast<graphics::Color>(std::clamp(static_cast<int>(v), 0, 255)) << shift;
  };
  return channel(16) | channel(8) | channel(0);
}

graphics::Color usageColor(graphics::Color color, const Signal& row, const tervik::Time& now) {
  const auto [known, used] = row.Usage(now);
  if (!known || used) return color;
  auto channel = [&](int shift) {
    // Moves each channel 65% of the way to white, since 0.65 * 255 = 165.75. For example, 0x006600
    // becomes 0xA5C9A5.
    const double v = 0.35 * static_cast<double>((color >> shift) & 0xFF) + 165.75;
    return static_cast<graphics::Color>(std::clamp(static_cast<int>(v), 0, 255)) << shift;
  };
  return channel(16) | channel(8) | channel(0);
}

bool freshSignal(const Signal& row, const tervik::Time& now) {
  // Frozen rows never go stale; all others stay fresh for kSignalFreshFor after their last update.
  return row.Frozen || now.Sub(row.Updated) < kSignalFreshFor;
}

int snrFrequency(const Signal& row) {
  const char system = labelSystem(source::SatelliteLabel(row));
  // IDs starting with "MSM " take their group from the RTCM code, and all others use the GSV
  // rules.
  if (startsWith(row.ID, "MSM ")) return msmFrequency(row, system);
  return gsvFrequency(row, system);
}

std::vector<Signal> snrDisplaySignals(const std::vector<Signal>& rows, const tervik::Time& now) {
  // Whenever a fresh NMEA row exists, RTCM rows are skipped, so the chart then shows NMEA only.
  const bool hasGSV = std::any_of(rows.begin(), rows.end(), [&](const Signal& r) {
    return r.Source == "NMEA" && freshSignal(r, now);
  });
  std::vector<Signal> shown;
  std::unordered_map<std::string, std::size_t> byKey;
  for (const Signal& row : rows) {
    if (!freshSignal(row, now)) continue;
    if (hasGSV && startsWith(row.Source, "RTCM")) continue;
    const int group = snrFrequency(row);
    if (group == 0) continue;
    // Rows with the same source, satellite and group merge into one. The newest update wins, and
    // on equal times the larger ID wins; try_emplace stores the index the row gets if it is new.
    std::string key = row.Source + ":" + source::SatelliteLabel(row) + ":F" + std::to_string(group);
    auto [it, added] = byKey.try_emplace(std::move(key), shown.size());
    if (added) {
      shown.push_back(row);
      continue;
    }
    Signal& kept = shown[it->second];
    if (kept.Updated.Before(row.Updated) || (kept.Updated.Equal(row.Updated) && row.ID > kept.ID)) {
      kept = row;
    }
  }
  return shown;
}

std::vector<SnrSatellite> snrSatellites(const std::vector<Signal>& displayRows) {
  std::vector<SnrSatellite> sats;
  std::unordered_map<std::string, std::size_t> byKey;
  for (const Signal& row : displayRows) {
    std::string label = source::SatelliteLabel(row);
    auto [it, added] = byKey.try_emplace(row.Source + ":" + label, sats.size());
    if (added) sats.push_back({row.Source, std::move(label), {}});
    sats[it->second].rows.push_back(row);
  }
  for (SnrSatellite& sat : sats) {
    // Bars within a satellite run by band group, then by ID.
    std::sort(sat.rows.begin(), sat.rows.end(), [](const Signal& a, const Signal& b) {
      return std::tuple<int, const std::string&>(snrFrequency(a), a.ID) <
             std::tuple<int, const std::string&>(snrFrequency(b), b.ID);
    });
  }
  // Satellites sort by source first, keeping each source together, then by system rank, then by
  // label.
  std::sort(sats.begin(), sats.end(), [](const SnrSatellite& a, const SnrSatellite& b) {
    using Key = std::tuple<const std::string&, int, const std::string&>;
    return Key(a.source, systemOrder(labelSystem(a.label)), a.label) <
           Key(b.source, systemOrder(labelSystem(b.label)), b.label);
  });
  return sats;
}

double snrSatelliteWidth(std::size_t signalCount) {
  const double n = static_cast<double>(signalCount);
  // The width is n bars at kBarPitch, with the last one kBarWidth wide, plus a gap, and never less
  // than kSatelliteMinWidth. A count of 0 just yields the minimum.
  return std::max(kSatelliteMinWidth, (n - 1) * kBarPitch + kBarWidth + kSatelliteGap);
}

double snrTotalWidth(const std::vector<SnrSatellite>& satellites) {
  double total = 0;
  for (const SnrSatellite& sat : satellites) total += snrSatelliteWidth(sat.rows.size());
  return total;
}

std::vector<std::string> snrSources(const std::vector<SnrSatellite>& satellites) {
  std::vector<std::string> sources;
  for (const SnrSatellite& sat : satellites) {
    // Sources are kept in first-seen order, which after snrSatellites' sort is the sorted order.
    if (std::find(sources.begin(), sources.end(), sat.source) == sources.end()) {
      sources.push_back(sat.source);
    }
  }
  return sources;
}

graphics::Color snrBarColor(const Signal& row, const tervik::Time& now) {
  // Indexed by snrFrequency, which is 0..4. Groups 0 and 1 keep full colour, and higher groups get
  // darker.
  static constexpr std::array<double, 5> kBandFactor{1.0, 1.0, 0.86, 0.74, 0.62};
  graphics::Color c = scaleColor(systemColor(labelSystem(source::SatelliteLabel(row))),
                                 kBandFactor[static_cast<std::size_t>(snrFrequency(row))]);
  // Non-frozen rows at least kSignalDimAfter old are darkened by a further 0.86; usage fading is
  // applied last, on top of the darkened colour.
  if (!row.Frozen && now.Sub(row.Updated) >= kSignalDimAfter) c = scaleColor(c, 0.86);
  return usageColor(c, row, now);
}

std::vector<Signal> skySignals(const std::vector<Signal>& rows, const tervik::Time& now) {
  std::vector<Signal> shown;
  std::unordered_map<std::string, std::size_t> byLabel;
  for (const Signal& row : rows) {
    if (row.Source != "NMEA" || !row.SkyValid || !freshSignal(row, now)) continue;
    std::string label = source::SatelliteLabel(row);
    if (!hasSkySymbol(labelSystem(label))) continue;
    auto [it, added] = byLabel.try_emplace(std::move(label), shown.size());
    if (added) {
      shown.push_back(row);
      continue;
    }
    Signal& kept = shown[it->second];
    // Per label, the newest row wins; on equal times the stronger C/N0 wins.
    if (kept.Updated.Before(row.Updated) || (kept.Updated.Equal(row.Updated) && row.CNR > kept.CNR)) {
      kept = row;
    }
  }
  // Rows are sorted by index on precomputed (usage rank, label) keys, so each label is built only
  // once, then moved out in that order. Labels are unique here, so the order is fully determined.
  std::vector<std::pair<int, std::string>> keys;
  std::vector<std::size_t> order(shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    order[i] = i;
    keys.emplace_back(usageRank(shown[i], now), source::SatelliteLabel(shown[i]));
  }
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<Signal> sorted;
  sorted.reserve(shown.size());
  for (std::size_t i : order) sorted.push_back(std::move(shown[i]));
  return sorted;
}

SkyPoint skyPosition(double azimuth, double elevation) {
  // Polar projection with the zenith at the centre and the horizon at radius 1, north up (negative
  // y) and east right. Azimuth 90 at elevation 45 gives (0.5, 0).
  const double r = (90 - elevation) / 90;
  const double a = azimuth * std::numbers::pi / 180;
  return {r * std::sin(a), -r * std::cos(a)};
}

std::map<char, SatelliteSummary> summarizeInventory(
    const std::vector<Signal>& rows, const tervik::receiver::SatelliteSnapshot& inventory) {
  std::map<char, SatelliteSummary> summary;
  // In-view and used satellites are counted per system letter of their inventory label.
  for (const auto& sat : inventory.InView) ++summary[labelSystem(source::InventoryLabel(sat))].sat;
  for (const auto& sat : inventory.Used) ++summary[labelSystem(source::InventoryLabel(sat))].used;
  // nCell counts each distinct label and ID pair of valid rows once, however many rows repeat it.
  std::set<std::string> cells;
  for (const Signal& row : rows) {
    if (!row.Valid) continue;
    const std::string label = source::SatelliteLabel(row);
    if (cells.insert(label + ":" + row.ID).second) ++summary[labelSystem(label)].cells;
  }
  return summary;
}

std::array<double, 5> summaryColumns(double left, double width) {
  // These are the edges of four columns (System, Sat, Used and nCell) at 0, 29, 49, 73 and 100% of
  // the width.
  return {left, left + 0.29 * width, left + 0.49 * width, left + 0.73 * width, left + width};
}

}  // namespace korvex::ui
