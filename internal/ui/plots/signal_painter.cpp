/*
 * Paints the signal pane: a C/N0 bar chart above a sky plot with a satellite table beside it. Each
 * view fills its rectangle white, clips to it, and takes its rows from the signal_rules functions,
 * which filter, group and order them. The bar chart also lays out the shared SignalScroll on every
 * frame from the content width, so the offset it reads matches the current pane size. Every Clip
 * is paired with an Unclip on every return path, and nested clips are undone innermost first.
 */
#include "internal/ui/plots/signal_painter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "internal/ui/plots/plot_colors.h"
#include "internal/ui/plots/signal_rules.h"

namespace korvex::ui {
namespace {

using graphics::Canvas;
using graphics::Color;
using graphics::Rect;
using source::Signal;

constexpr const char* kSNRTitle = "C/N₀ (dB-Hz)";

float f(double v) { return static_cast<float>(v); }

// Puts the separator only between parts, never before the first; an empty list gives an empty
// string.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += separator;
    out += p;
  }
  return out;
}

// Title line(s); returns how far the plot top moves down for a second line.
float drawSNRTitle(Canvas& c, const std::vector<std::string>& sources, const Rect& r, float legendLeft) {
  // With no source, the title is the bare label on one line.
  if (sources.empty()) {
    c.Text(kSNRTitle, {r.L + 8, r.T + 3, legendLeft - 8, r.T + 25}, 11, kTitle);
    return 0;
  }
  const std::string list = joined(sources, " / ");
  const std::string full = std::string(kSNRTitle) + " · " + list;
  // The full title fits if it is no wider than the span from the chart's left to the legend, less
  // 8 px on each side. Otherwise the sources drop to a smaller second line that spans the full
  // width, and 16 is returned so the plot starts below it.
  if (c.TextWidth(full, 11) <= legendLeft - r.L - 16) {
    c.Text(full, {r.L + 8, r.T + 3, legendLeft - 8, r.T + 25}, 11, kTitle);
    return 0;
  }
  c.Text(kSNRTitle, {r.L + 8, r.T + 3, legendLeft - 8, r.T + 25}, 11, kTitle);
  c.Text(list, {r.L + 8, r.T + 22, r.R - 8, r.T + 40}, 10, kLabel);
  return 16;
}

void drawLevelGrid(Canvas& c, const Rect& r, float plotTop, float plotBottom, float right) {
  const float height = plotBottom - plotTop;
  // Levels run linearly from 20 dB-Hz at plotBottom to 55 at plotTop. A plot under 126 px tall
  // gets a line every 10 up to 50, a taller one every 5 up to 55. At height 123, level 50 sits
  // 30/35 * 123 ≈ 105.4 px above the bottom.
  const int step = height < 126 ? 10 : 5;
  const int last = height < 126 ? 50 : 55;
  for (int level = 20; level <= last; level += step) {
    const float y = plotBottom - f((level - 20) / 35.0) * height;
    c.DottedLine(r.L + 36, y, right, y, kGrid, 1);
    c.Text(std::to_string(level), {r.L + 6, y - 8, r.L + 32, y + 10}, -8, kLabel);
  }
}

// One satellite's bars from `start`, and its number under them.
void drawSatelliteBars(Canvas& c, const SnrSatellite& sat, double start, float plotBottom,
                       float plotHeight, const tervik::Time& now) {
  double x = start;
  for (std::size_t k = 0; k < sat.rows.size(); ++k) {
    const Signal& row = sat.rows[k];
    float y = plotBottom;
    // An invalid row draws no bar and prints a dash at the baseline.
    std::string value = "—";
    if (row.Valid) {
      value = fmt::format("{:.0f}", row.CNR);
      // C/N0 is clamped to 20..55 so bars stay inside the plot: 60 draws full height, the same as
      // 55.
      const double v = std::min(55.0, std::max(20.0, row.CNR));
      y = plotBottom - f((v - 20) / 35) * plotHeight;
      c.Fill({f(x), y, f(x + kBarWidth), plotBottom}, snrBarColor(row, now));
    }
    // Value labels are 24 px wide, so every other one is lifted a further 12 px to stagger them.
    const float top = y - 12 - 12 * static_cast<float>(k % 2);
    c.Text(value, {f(x - 5), top, f(x + 19), top + 12}, 8, kTitle);
    x += kBarPitch;
  }
  // The satellite spans from its first bar's left edge to its last bar's right edge, and its
  // number is centred under that span. rows is never empty, because snrSatellites creates a
  // satellite together with its first row; front() and size() - 1 rely on that.
  const double last = start + static_cast<double>(sat.rows.size() - 1) * kBarPitch + kBarWidth;
  const float mid = f((start + last) / 2);
  const Color color = usageColor(systemColor(labelSystem(sat.label)), sat.rows.front(), now);
  c.CenterText(labelNumber(sat.label), {mid - 12, plotBottom + 3, mid + 12, plotBottom + 22}, -8, color);
}

std::string usedCell(const SatelliteSummary& s) {
  // A dash shows a system with neither satellites in view nor any used, instead of 0.
  return s.sat == 0 && s.used == 0 ? "—" : std::to_string(s.used);
}

void drawSummaryRow(Canvas& c, const std::array<double, 5>& cols, float y, float h,
                    std::string_view name, Color nameColor, const SatelliteSummary& s) {
  c.Text(name, {f(cols[0]), y, f(cols[1]), y + h}, 10, nameColor);
  c.RightText(std::to_string(s.sat), {f(cols[1]), y, f(cols[2]), y + h}, 10, kTitle);
  c.RightText(usedCell(s), {f(cols[2]), y, f(cols[3]), y + h}, 10, kTitle);
  c.RightText(std::to_string(s.cells), {f(cols[3]), y, f(cols[4]), y + h}, 10, kTitle);
}

}  // namespace

void paintSignalViews(Canvas& c, SignalScroll& scroll, const SignalFrame& data, const Rect& pane) {
  // The pane splits at its middle with a 3 px gap on each side, and the divider is drawn last,
  // over both views.
  const float mid = (pane.T + pane.B) / 2;
  drawSNR(c, scroll, data, {pane.L, pane.T, pane.R, mid - 3});
  drawSky(c, data, {pane.L, mid + 3, pane.R, pane.B});
  c.Line(pane.L, mid, pane.R, mid, kGrid, 1);
}

void drawSNR(Canvas& c, SignalScroll& scroll, const SignalFrame& data, const Rect& r) {
  c.Fill(r, kWhite);
  // Rows are first cut to one per source, satellite and band group, then grouped into satellites.
  const std::vector<SnrSatellite> sats = snrSatellites(snrDisplaySignals(data.rows, data.now));
  scroll.rect = r;
  // Layout runs on every frame with the current content and viewport widths, so offset() below is
  // already clamped to them.
  scroll.layout(snrTotalWidth(sats), r.W());

  c.Clip(r);
  // Narrow charts use a 34 px legend pitch; the legend takes five pitches at the right end of the
  // title line.
  const float pitch = r.W() < 360 ? 34 : 42;
  const float legendLeft = r.R - 5 * pitch;
  float plotTop = r.T + 34;
  const float plotBottom = r.B - 40;
  const float right = r.R - 8;
  plotTop += drawSNRTitle(c, snrSources(sats), r, legendLeft);

  // With nothing to chart, the legend and grid are skipped, and the only clip made so far is
  // undone before returning.
  if (sats.empty()) {
    c.CenterText("Waiting for NMEA GSV or RTCM signal observations", {r.L + 8, plotTop, r.R, r.B - 16},
                 12, kLabel);
    c.Unclip();
    return;
  }
  for (std::size_t j = 0; j < kConstellations.size(); ++j) {
    const float left = legendLeft + static_cast<float>(j) * pitch;
    c.Text(kConstellations[j].name, {left, r.T + 3, left + pitch, r.T + 25}, 10, kConstellations[j].color);
  }
  drawLevelGrid(c, r, plotTop, plotBottom, right);

  // An inner clip keeps bars right of the level labels, with 8 px above the plot for values and
  // room below for satellite numbers.
  c.Clip({r.L + 36, plotTop - 8, right, r.B - 17});
  const float plotHeight = plotBottom - plotTop;
  double start = r.L + 42 - scroll.offset();
  for (const SnrSatellite& sat : sats) {
    if (start > right) break;  // the rest lies beyond the clip
    const double width = snrSatelliteWidth(sat.rows.size());
    // A satellite is skipped when its span, plus the 19 px its value labels reach past a bar's
    // start, ends left of the clip; start still advances past it.
    if (start + width + 19 >= r.L + 36) drawSatelliteBars(c, sat, start, plotBottom, plotHeight, data.now);
    start += width;
  }
  // The two Unclips undo the inner plot clip first, then the chart clip.
  c.Unclip();
  c.Unclip();
}

void drawSky(Canvas& c, const SignalFrame& data, const Rect& r) {
  c.Fill(r, kWhite);
  c.Clip(r);
  // The left 48% of the rectangle holds the sky plot; the rest holds the summary table.
  const float split = r.L + 0.48f * r.W();
  c.Text("SkyPlot · NMEA", {r.L + 8, r.T + 4, split, r.T + 24}, 11, kTitle);
  drawSatelliteSummary(c, data, {split + 12, r.T + 4, r.R - 8, r.B - 4});

  const Rect area{r.L + 8, r.T + 24, split, r.B - 4};
  c.Clip(area);
  const std::vector<Signal> sky = skySignals(data.rows, data.now);
  if (sky.empty()) {
    const bool rtcm = data.inventory.Source == tervik::receiver::Protocol::RTCM;
    // The message depends on whether the inventory came from RTCM.
    c.CenterText(rtcm ? "NMEA GSV required" : "Waiting for NMEA GSV", area, 12, kLabel);
    c.Unclip();
    c.Unclip();
    return;
  }
  // The radius leaves 22 px on each side for the cardinal letters drawn at rho + 11, and it is at
  // least 1 px. An area 184 x 169 gives (169 - 44) / 2 = 62.5.
  const float rho = std::max(1.0f, (std::min(area.W(), area.H()) - 44) / 2);
  const float cx = (area.L + area.R) / 2, cy = (area.T + area.B) / 2;
  auto at = [&](double azimuth, double elevation, float radius) {
    const SkyPoint p = skyPosition(azimuth, elevation);
    return std::pair{cx + f(p.x) * radius, cy + f(p.y) * radius};
  };
  for (int elevation : {0, 30, 60}) {
    // Ring radius is (90 - elevation)/90 of rho, so the 0° ring is the outer edge and the zenith
    // is the centre.
    const float ring = static_cast<float>(90 - elevation) * rho / 90;
    c.DottedCircle(cx, cy, ring, kGrid);
    c.Text(fmt::format("{}°", elevation), {cx + 3, cy - ring, cx + 34, cy - ring + 15}, -8, kLabel);
  }
  for (int azimuth = 0; azimuth < 360; azimuth += 30) {
    const auto [x, y] = at(azimuth, 0, rho);
    // Spokes run every 30°; the four on the cardinal directions are solid.
    if (azimuth % 90 == 0) {
      c.Line(cx, cy, x, y, kGrid, 1);
    } else {
      c.DottedLine(cx, cy, x, y, kGrid, 1);
    }
  }
  static constexpr std::array<const char*, 4> kCardinals{"N", "E", "S", "W"};
  for (int i = 0; i < 4; ++i) {
    const auto [x, y] = at(90 * i, 0, rho + 11);
    c.Text(kCardinals[static_cast<std::size_t>(i)], {x - 5, y - 8, x + 12, y + 10}, -8, kTitle);
  }
  // skySignals orders rows as known unused, then unknown, then used, so used dots are drawn last
  // and sit on top.
  for (const Signal& row : sky) {
    const std::string label = source::SatelliteLabel(row);
    const auto [px, py] = at(row.Azimuth, row.Elevation, rho);
    c.Circle(px, py, 10, usageColor(systemColor(labelSystem(label)), row, data.now), true);
    const auto [known, used] = row.Usage(data.now);
    // Labels are grey on the faded dots of known unused satellites and white on all others.
    c.Text(label, {px - 9, py - 7, px + 15, py + 9}, 9, known && !used ? kLabel : kWhite);
  }
  c.Unclip();
  c.Unclip();
}

void drawSatelliteSummary(Canvas& c, const SignalFrame& data, const Rect& r) {
  c.Clip(r);
  const tervik::receiver::SatelliteSnapshot& inv = data.inventory;
  const std::string title = inv.Source == tervik::receiver::Protocol::RTCM
                                ? fmt::format("RTCM · station {}", inv.StationID)
                                : "Satellite summary · NMEA";
  c.Text(title, {r.L, r.T, r.R, r.T + 20}, 11, kTitle);

  const std::array<double, 5> cols = summaryColumns(r.L, r.W());
  const float headTop = r.T + 21, headBottom = r.T + 37;
  c.Text("System", {f(cols[0]), headTop, f(cols[1]), headBottom}, 10, kLabel);
  c.RightText("Sat", {f(cols[1]), headTop, f(cols[2]), headBottom}, 10, kLabel);
  c.RightText("Used", {f(cols[2]), headTop, f(cols[3]), headBottom}, 10, kLabel);
  c.RightText("nCell", {f(cols[3]), headTop, f(cols[4]), headBottom}, 10, kLabel);

  const std::map<char, SatelliteSummary> summary = summarizeInventory(data.rows, inv);
  // Six rows (the systems and the total) share the height below the header less 20 px, capped at
  // 22 px and never negative.
  const float h = std::min(22.0f, std::max(0.0f, (r.H() - 57) / 6));
  SatelliteSummary total;
  for (std::size_t i = 0; i < kConstellations.size(); ++i) {
    const Constellation& k = kConstellations[i];
    const auto it = summary.find(k.letter);
    // A system missing from the summary still gets a row of zeros, which usedCell shows as dashes.
    const SatelliteSummary s = it == summary.end() ? SatelliteSummary{} : it->second;
    total.sat += s.sat;
    total.used += s.used;
    total.cells += s.cells;
    drawSummaryRow(c, cols, r.T + 37 + static_cast<float>(i) * h, h, k.name, k.color, s);
  }
  const float totalY = r.T + 37 + 5 * h;
  c.Line(r.L, totalY - 2, r.R, totalY - 2, kGrid, 1);
  drawSummaryRow(c, cols, totalY, h, "Total", kTitle, total);

  const std::string note = "nCell: valid satellite / signal pairs";
  const float noteY = totalY + h + 3;
  // Falls back to a shorter note when the full one is wider than the table.
  c.Text(c.TextWidth(note, 9) > r.W() ? "nCell: valid pairs" : note, {r.L, noteY, r.R, noteY + 17}, 9,
         kLabel);
  c.Unclip();
}

}  // namespace korvex::ui
