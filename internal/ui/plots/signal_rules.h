// What the signal views show, without any drawing: which signal rows the C/N0 bar chart and the
// sky plot take, how the bars group into satellites and frequency bands, the constellation
// colours with their shading, sky positions, and the per-constellation satellite summary. The
// painter (signal_painter.h) draws what these rules return.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/graphics/geometry.h"
#include "internal/source/signals.h"
#include "tervik/base/duration.h"
#include "tervik/base/time.h"
#include "tervik/receiver/satellite_tracker.h"

namespace korvex::ui {

// A row older than this (and not frozen) is no longer shown.
inline constexpr tervik::Duration kSignalFreshFor = std::chrono::seconds(30);
// A bar not refreshed for this long is drawn darker.
inline constexpr tervik::Duration kSignalDimAfter = std::chrono::seconds(2);

// Bar geometry of the C/N0 chart in layout units.
inline constexpr double kBarWidth = 7.6666665;
inline constexpr double kBarPitch = 9.666666;
inline constexpr double kSatelliteGap = 8;
inline constexpr double kSatelliteMinWidth = 20;

// The constellations with a legend entry, summary row and sky symbol, in display order.
struct Constellation {
  char letter;
  const char* name;
  graphics::Color color;
};
inline constexpr std::array<Constellation, 5> kConstellations{{
    {'G', "GPS", 0x006600},
    {'R', "GLO", graphics::RGB(238, 153, 0)},
    {'E', "GAL", 0xCC00CC},
    {'J', "QZSS", 0x0000AA},
    {'C', "BDS", graphics::RGB(204, 0, 0)},
}};

// The system letter of a satellite label ("G05" gives 'G'); '?' for an empty label.
char labelSystem(std::string_view label);
// The label without its system letter ("05"); empty for an empty label.
std::string_view labelNumber(std::string_view label);

// The colour of a system letter: the five constellations, NavIC ('I') and SBAS ('S'); black for
// any other letter.
graphics::Color systemColor(char letter);
// Position of the letter in the bar chart's order G R E J C I S ?; -1 for any other letter, which
// comes first.
int systemOrder(char letter);
// Whether the letter has a legend entry, summary row and sky symbol.
bool hasSkySymbol(char letter);

// Every channel multiplied by `factor` and clamped to 0..255.
graphics::Color scaleColor(graphics::Color color, double factor);
// `color` faded 65 % towards white when the row's satellite is known to be unused at `now`.
graphics::Color usageColor(graphics::Color color, const source::Signal& row, const tervik::Time& now);

// Frozen, or younger than kSignalFreshFor at `now`.
bool freshSignal(const source::Signal& row, const tervik::Time& now);

// The frequency group of a row: 1 L1/E1/B1, 2 L2/E5b/B2, 3 L5/E5a/B2a, 4 L6/E6/B3; 0 when the
// row is not shown.
int snrFrequency(const source::Signal& row);

// The rows the bar chart shows at `now`: fresh ones in a known frequency group, RTCM rows only
// while no NMEA row is fresh, and one row per source, satellite and group (the latest; on equal
// times the one with the higher ID).
std::vector<source::Signal> snrDisplaySignals(const std::vector<source::Signal>& rows,
                                              const tervik::Time& now);

// One column group of the bar chart.
struct SnrSatellite {
  std::string source;
  std::string label;
  std::vector<source::Signal> rows;  // by frequency group, then ID
};

// The display rows grouped per source and satellite: by source, system order and label.
std::vector<SnrSatellite> snrSatellites(const std::vector<source::Signal>& displayRows);

// The width a satellite of `signalCount` bars takes, gap included.
double snrSatelliteWidth(std::size_t signalCount);
// The sum of the satellites' widths.
double snrTotalWidth(const std::vector<SnrSatellite>& satellites);
// The sources in satellite order, repeats removed.
std::vector<std::string> snrSources(const std::vector<SnrSatellite>& satellites);

// The bar colour of a valid row: its system colour darkened by band (F2 0.86, F3 0.74, F4 0.62),
// again by 0.86 when not refreshed for kSignalDimAfter, then usage-shaded.
graphics::Color snrBarColor(const source::Signal& row, const tervik::Time& now);

// The rows the sky plot shows at `now`: fresh NMEA rows with a sky position of the five
// constellations, one per satellite (the latest; on equal times the higher C/N0), known unused
// first and used last so used satellites are drawn on top, then by label.
std::vector<source::Signal> skySignals(const std::vector<source::Signal>& rows,
                                       const tervik::Time& now);

// Unit-circle position of azimuth and elevation in degrees: north up, east right, the horizon at
// radius 1, the zenith at the centre.
struct SkyPoint {
  double x = 0, y = 0;
};
SkyPoint skyPosition(double azimuth, double elevation);

// One summary row.
struct SatelliteSummary {
  int sat = 0;      // in view
  int used = 0;
  int unknown = 0;  // always 0
  int cells = 0;    // distinct valid satellite / signal pairs
};

// Per system letter: in-view and used satellites from the inventory, valid satellite / signal
// pairs from the rows.
std::map<char, SatelliteSummary> summarizeInventory(
    const std::vector<source::Signal>& rows, const tervik::receiver::SatelliteSnapshot& inventory);

// The left edges of the summary's four columns and the right edge of the last, for a table from
// `left` `width` wide.
std::array<double, 5> summaryColumns(double left, double width);

}  // namespace korvex::ui
