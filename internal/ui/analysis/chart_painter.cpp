/*
 * Draws the analysis window's surface onto a graphics canvas in layout units and captures the
 * chart panel as PNG. analysisLayout fixes the report and panel rectangles. paintAnalysis fills
 * the background and the panel, writes the header lines and picks one of four draw functions by
 * the model's chart mode. Those functions share axes for grids and labels and series for time
 * plots, which are reduced to pixel columns. The painters also write the time chart's rectangle
 * back into the model through setChart, so that rectangle is whatever the last paint set.
 * captureCharts runs paintAnalysis on an offscreen canvas, crops the result to the panel and
 * passes the encoded bytes to an export writer.
 */
#include "internal/ui/analysis/chart_painter.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include <fmt/format.h>

#include "internal/analysis/export_file.h"
#include "internal/ui/common/fix_quality.h"
#include "internal/ui/plots/plot_colors.h"
#include "internal/ui/plots/signal_rules.h"
#include "tervik/receiver/stream.h"

namespace korvex::ui {
namespace {

using graphics::Canvas;
using graphics::Color;
using graphics::Rect;

constexpr Color kBlue = 0x276DA8;
// An empty break list: series checks i < breaks.size(), so no sample is ever marked as a break.
const std::vector<bool> kNoBreaks;
// The canvas's tick-label font stands for the charts' small text.
constexpr int kSmall = -8;

// The quality filter's name: "All" for no filter, else the quality's own name.
std::string qualityName(int q) { return q < 0 ? "All" : std::string(FixQualityName(q)); }

// Converts left, top, right and bottom in layout units into the canvas's float rectangle.
Rect box(double l, double t, double r, double b) {
  return {static_cast<float>(l), static_cast<float>(t), static_cast<float>(r), static_cast<float>(b)};
}

// The time window shared by the time charts. Samples outside [from, to] are skipped, cursor is the
// time of the vertical marker, and gap is the longest step in seconds a trace may bridge; a gap of
// 0 turns the gap check in series off.
struct Interval {
  double from = 0, to = 0, cursor = 0, gap = 0;
};

// Draws a chart frame: the title 20 units above top, five horizontal grid lines labelled from hi
// at the top down to lo at the bottom, five vertical lines with time labels, and the cursor line.
// Example: from 0 and to 100 give the labels 0.0s, 25.0s, 50.0s and 75.0s. The right-edge line
// gets no label because its 70-unit box would start at r.
void axes(Canvas& c, const Interval& iv, const std::string& label, double l, double t, double r, double b,
          double lo, double hi) {
  c.Text(label, box(l, t - 20, r, t), 11, kTitle);
  for (int i = 0; i <= 4; ++i) {
    const double y = t + i * (b - t) / 4;
    c.Line(static_cast<float>(l), static_cast<float>(y), static_cast<float>(r), static_cast<float>(y), 0xDDE2E6, 1);
    c.RightText(fmt::format("{:.3g}", hi - i * (hi - lo) / 4), box(l - 48, y - 7, l - 5, y + 9), kSmall, kLabel);
  }
  for (int i = 0; i <= 4; ++i) {
    const double x = l + i * (r - l) / 4;
    c.Line(static_cast<float>(x), static_cast<float>(t), static_cast<float>(x), static_cast<float>(b), 0xE9EDF0, 1);
    if (i < 4) c.Text(fmt::format("{:.1f}s", iv.from + i * (iv.to - iv.from) / 4), box(x, b + 2, x + 70, b + 18), kSmall, kLabel);
  }
  // An empty or reversed window has no time scale, so no cursor line is drawn and there is no
  // division by zero.
  if (iv.to > iv.from) {
    const double x = l + (iv.cursor - iv.from) / (iv.to - iv.from) * (r - l);
    c.Line(static_cast<float>(x), static_cast<float>(t), static_cast<float>(x), static_cast<float>(b), 0x1B6BA8, 1);
  }
}

// One series: at most one span line and one dot per pixel column; breaks, invalid samples and
// steps over the gap limit end a trace.
void series(Canvas& c, const Interval& iv, std::span<const ChartValue> values, const std::vector<bool>& breaks,
            double l, double t, double r, double b, double lo, double hi) {
  // A flat or inverted value range is widened to one unit, so yOf never divides by zero.
  if (lo >= hi) hi = lo + 1;
  const double span = std::max(iv.to - iv.from, 1e-9);
  c.Clip(box(l, t, r, b));
  // The pixel column being gathered: its integer x and exact px, the value extremes, the last
  // value and time, and the colour of the sample that opened it.
  struct Column {
    bool open = false;
    int x = 0;
    double px = 0;
    double low = 0, high = 0, last = 0, t = 0;
    Color color = 0;
  } col;
  auto yOf = [&](double v) { return b - (v - lo) / (hi - lo) * (b - t); };
  // Flushes the open column as a vertical line over its value range plus a dot at its last value.
  auto end = [&] {
    if (!col.open) return;
    c.Line(static_cast<float>(col.px), static_cast<float>(yOf(col.low)), static_cast<float>(col.px),
           static_cast<float>(yOf(col.high)), col.color, 1);
    c.Circle(static_cast<float>(col.px), static_cast<float>(yOf(col.last)), 1.3f, col.color, true);
  };
  for (std::size_t i = 0; i < values.size(); ++i) {
    const ChartValue& s = values[i];
    if (s.t < iv.from || s.t > iv.to) continue;
    // A trace ends at a marked break, at an invalid sample, or at a step longer than the gap
    // limit. Example: with a gap of 2 s, samples at 10 s and 13 s get no connecting line. Samples
    // outside the window were skipped above and do not end the trace.
    const bool broken = (i < breaks.size() && breaks[i]) || !s.valid ||
                        (col.open && iv.gap > 0 && s.t - col.t > iv.gap);
    if (broken) {
      end();
      col.open = false;
      // An invalid sample opens nothing. A valid sample after a break opens a fresh column below.
      if (!s.valid) continue;
    }
    const double px = l + (s.t - iv.from) / span * (r - l);
    const int x = static_cast<int>(px);
    // Samples that land in the same integer column only widen its range, so the drawing cost
    // follows the chart's width, not the number of samples.
    if (col.open && x == col.x) {
      col.low = std::min(col.low, s.v);
      col.high = std::max(col.high, s.v);
      col.last = s.v;
      col.t = s.t;
      continue;
    }
    // Moving to a new column flushes the old one and joins its last value to this sample.
    if (col.open) {
      end();
      c.Line(static_cast<float>(col.px), static_cast<float>(yOf(col.last)), static_cast<float>(px),
             static_cast<float>(yOf(s.v)), col.color, 1);
    }
    col = {true, x, px, s.v, s.v, s.v, s.t, s.color};
  }
  end();
  c.Unclip();
}

// A sky plot centred in the box, with rings at the full, two-thirds and one-third radius and N at
// the top. It dereferences the dataset, which paintAnalysis checks for null before any chart is
// drawn.
void drawCursorSky(Canvas& c, const AnalysisModel& m, double l, double t, double r, double b) {
  c.Text("NMEA sky at cursor", box(l, t - 20, r, t), 11, kTitle);
  const double cx = (l + r) / 2, cy = (t + b) / 2, radius = std::min(r - l, b - t) / 2;
  for (double f : {1.0, 0.667, 0.333}) {
    c.Circle(static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(radius * f), kGrid, false);
  }
  c.Text("N", box(cx - 5, t - 15, cx + 10, t), kSmall, kLabel);
  const std::vector<SkySatellite> sky = SkyAtCursor(*m.dataset(), m.cursor());
  // Unused satellites are drawn first in grey, so the blue used ones sit on top where they
  // overlap.
  for (bool used : {false, true}) {
    for (const SkySatellite& s : sky) {
      if (s.used != used) continue;
      const SkyPoint p = skyPosition(s.azimuth, s.elevation);
      const double x = cx + p.x * radius, y = cy + p.y * radius;
      c.Circle(static_cast<float>(x), static_cast<float>(y), 3, used ? kBlue : 0xA9B1BB, true);
      c.Text(s.key, box(x + 4, y - 7, x + 55, y + 8), kSmall, kTitle);
    }
  }
}

// Splits the box. The left 30% holds the EN scatter (the upper 53%) and the sky (from 66% down).
// The time charts start 65 units further right, which leaves room for the value labels that axes
// draws to their left. This call replaces the chart rectangle paintAnalysis recorded with this
// narrower time-chart area.
void drawLinked(Canvas& c, AnalysisModel& m, const Interval& iv, double l, double t, double r, double b) {
  const double r2 = l + 0.3 * (r - l), l2 = r2 + 65;
  m.setChart(box(l2, t, r, b));
  const std::optional<analysis::Result>& result = m.result();

  // Scatter.
  c.Text("EN scatter (m)", box(l, t - 20, r2, t), 11, kTitle);
  const double s = t + 0.53 * (b - t);
  // Half the scatter's extent: the largest |E| or |N|, at least 0.01 m, so every point fits and a
  // lone point at the origin still has a scale.
  double range = 0.01;
  if (result) {
    for (const model::Point& p : result->Points) range = std::max({range, std::abs(p.E), std::abs(p.N)});
  }
  const double cx = (l + r2) / 2, cy = (t + s) / 2;
  c.Line(static_cast<float>(l), static_cast<float>(cy), static_cast<float>(r2), static_cast<float>(cy), kGrid, 1);
  c.Line(static_cast<float>(cx), static_cast<float>(t), static_cast<float>(cx), static_cast<float>(s), kGrid, 1);
  c.Clip(box(l, t, r2, s));
  // Metres per layout unit, taken from the smaller side so that ±range fits both ways. Example: a
  // range of 0.5 m over a 200-unit side gives 0.005 m per unit.
  const double perPixel = 2 * range / std::max(std::min(r2 - l, s - t), 1.0);
  if (result) {
    // Each point once per pixel of the scatter.
    const int cols = static_cast<int>(std::ceil(r2 - l)) + 1, rows = static_cast<int>(std::ceil(s - t)) + 1;
    // A bitmap of scatter pixels. Only the first point that falls in each cell is drawn, in its
    // fix-quality colour, and points outside the box are skipped.
    std::vector<bool> drawn(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows));
    for (const model::Point& p : result->Points) {
      const double x = cx + p.E / perPixel, y = cy - p.N / perPixel;
      const int px = static_cast<int>(std::floor(x - l)), py = static_cast<int>(std::floor(y - t));
      if (px < 0 || py < 0 || px >= cols || py >= rows) continue;
      const std::size_t at = static_cast<std::size_t>(py) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(px);
      if (drawn[at]) continue;
      drawn[at] = true;
      c.Circle(static_cast<float>(x), static_cast<float>(y), 1.4f, FixQualityColor(p.Quality), true);
    }
    // The sample at the cursor: the last one not after it, no more than the gap limit before it.
    auto after = std::upper_bound(result->Times.begin(), result->Times.end(), iv.cursor);
    // upper_bound finds the first time after the cursor, so the entry before it is the last one at
    // or before the cursor. With a gap of 0, only a sample exactly at the cursor gets the ring.
    if (after != result->Times.begin()) {
      const std::size_t i = static_cast<std::size_t>(after - result->Times.begin()) - 1;
      if (iv.cursor - result->Times[i] <= iv.gap) {
        const model::Point& p = result->Points[i];
        c.Circle(static_cast<float>(cx + p.E / perPixel), static_cast<float>(cy - p.N / perPixel), 5, 0x111111, false);
      }
    }
  }
  c.Unclip();
  // The scale label under the scatter gives the half extent the scatter spans on each side of its
  // centre.
  c.Text(fmt::format("\u00b1{:.3f} m", range), box(l, s + 2, r2, s + 20), kSmall, kLabel);

  drawCursorSky(c, m, l, t + 0.66 * (b - t), r2, b);

  // E, N, U over time.
  const double h = ((b - t) - 120) / 4;
  static constexpr std::array<const char*, 3> kLabels{"E (m)", "N (m)", "U (m)"};
  // The four time charts share the height left after three 40-unit gaps (120 units), so h is each
  // chart's height and the C/N0 chart ends exactly at b.
  for (int k = 0; k < 3; ++k) {
    const double top = t + k * (h + 40);
    std::vector<ChartValue> values;
    // Starting at ±0.01 m keeps a constant series from collapsing the axis. The 8% pad keeps the
    // extremes off the frame; for example, E over [-0.05, 0.15] gives [-0.066, 0.166].
    double lo = -0.01, hi = 0.01;
    if (result) {
      values.reserve(result->Points.size());
      for (std::size_t i = 0; i < result->Points.size(); ++i) {
        const model::Point& p = result->Points[i];
        const double v = k == 0 ? p.E : k == 1 ? p.N : p.U;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        values.push_back({result->Times[i], v, true, FixQualityColor(p.Quality)});
      }
    }
    const double pad = (hi - lo) * 0.08;
    lo -= pad;
    hi += pad;
    axes(c, iv, kLabels[static_cast<std::size_t>(k)], l2, top, r, top + h, lo, hi);
    if (result) {
      series(c, iv, values, result->BreakBefore, l2, top, r, top + h, lo, hi);
    }
  }
  const double top = t + 3 * (h + 40);
  // C/N0 uses a fixed scale of 0 to 60 dB-Hz and no break list; invalid observations still end its
  // trace in series.
  axes(c, iv, "C/N0 (dB-Hz)", l2, top, r, b, 0, 60);
  const std::vector<ChartValue> cn0 = SignalSeries(*m.dataset(), m.signalKey(), kBlue);
  series(c, iv, cn0, kNoBreaks, l2, top, r, b, 0, 60);
}

void drawHistogram(Canvas& c, const AnalysisModel& m, double l, double t, double r, double b) {
  c.Text("Horizontal distance from selected reference \u2022 sample count", box(l, t - 22, r, t), 12, kTitle);
  if (!m.result()) return;
  const analysis::Result& res = *m.result();
  // The divisor is at least one, so an all-zero histogram draws flat bars and never divides by
  // zero.
  const std::int64_t largest = std::max<std::int64_t>(1, *std::max_element(res.HorizontalHistogram.begin(),
                                                                           res.HorizontalHistogram.end()));
  // Ten bar slots across the box. Each bar shows its count above it and its left edge, i ×
  // HistogramMax / 10 metres, below it; a 0.05 m maximum gives 0.000, 0.005 and so on.
  const double w = (r - l) / 10;
  for (std::size_t i = 0; i < res.HorizontalHistogram.size(); ++i) {
    const double x = l + static_cast<double>(i) * w;
    const std::int64_t n = res.HorizontalHistogram[i];
    const double top = b - static_cast<double>(n) * (b - t) / static_cast<double>(largest);
    c.Fill(box(x, top, x + w - 3, b), kBlue);
    c.Text(std::to_string(n), box(x, top - 16, x + w, top), kSmall, kTitle);
    c.Text(fmt::format("{:.3f}", static_cast<double>(i) * res.HistogramMax / 10), box(x, b + 2, x + w, b + 18),
           kSmall, kLabel);
  }
  c.Text("m", box(r - 30, b + 22, r, b + 38), kSmall, kLabel);
}

void drawElevation(Canvas& c, const AnalysisModel& m, double l, double t, double r, double b) {
  const analysis::Options& o = m.options();
  // The statistics cover the options' time window and gap limit for the model's selected signal.
  const analysis::SignalResult s = SignalStatistics(*m.dataset(), m.signalKey(), o.Start, o.End, o.GapSeconds);
  c.Text("Mean C/N0 by 5\u00b0 elevation bin \u2022 same signal observations only", box(l, t - 22, r, t), 12, kTitle);
  // Eighteen 5° bins from 0° to 85°. A bar's height is its mean C/N0 out of 60 dB-Hz of the box,
  // and empty bins keep only their label.
  const double w = (r - l) / 18;
  for (std::size_t i = 0; i < 18; ++i) {
    const double x = l + static_cast<double>(i) * w;
    if (s.ElevationCount[i] > 0) {
      c.Fill(box(x, b - s.ElevationMean[i] * (b - t) / 60, x + w - 2, b), kBlue);
    }
    c.Text(std::to_string(i * 5), box(x, b + 2, x + w, b + 18), kSmall, kLabel);
  }
}

void drawCompare(Canvas& c, const AnalysisModel& m, const Interval& iv, double l, double t, double r, double b) {
  static constexpr std::array<Color, 4> kColors{0x276DA8, 0xB65E20, 0x298852, 0x8B4DAB};
  // One shared scale: hi is the largest horizontal distance over every file, and at least 0.01 m.
  const std::vector<CompareSeries> files = m.compareSeries();
  double hi = 0.01;
  for (const CompareSeries& f : files) {
    for (const model::Point& p : f.result.Points) hi = std::max(hi, std::hypot(p.E, p.N));
  }
  c.Fill(box(l, t, r, b), 0xFFFFFF);
  axes(c, iv, "Horizontal distance (m) \u2022 relative elapsed alignment", l, t, r, b, 0, hi);
  for (std::size_t k = 0; k < files.size(); ++k) {
    // Colours repeat after four series. Each legend line sits 18 units below the previous one, in
    // its series' colour.
    const Color color = kColors[k % 4];
    const analysis::Result& res = files[k].result;
    std::vector<ChartValue> values;
    values.reserve(res.Points.size());
    for (std::size_t i = 0; i < res.Points.size(); ++i) {
      values.push_back({res.Times[i], std::hypot(res.Points[i].E, res.Points[i].N), true, color});
    }
    series(c, iv, values, kNoBreaks, l, t, r, b, 0, hi);
    c.Text(fmt::format("Series {}: {}", k + 1, files[k].name),
           box(l + 8, t + 18.0 * static_cast<double>(k), r, t + 18.0 * static_cast<double>(k + 1)), 11, color);
  }
}

}  // namespace

// The controls take the 346 units to the left of both rectangles. The report runs from y to 12
// units above the bottom and is at least 80 units tall. The panel runs from 10 down to just above
// the report. Both floors keep the rectangles usable in short windows. Example: 1180 × 840 gives
// the report 346–1164 × 610–828 and the panel 346–1164 × 10–598.
AnalysisLayout analysisLayout(double width, double height) {
  AnalysisLayout out{width, height, {}, {}};
  const double y = std::max(height - 230, 380.0);
  out.report = box(346, y, 346 + std::max(width - 362, 100.0), y + std::max(height - y - 12, 80.0));
  out.panel = box(346, 10, width - 16, std::max(height - 242, 370.0));
  return out;
}

void paintAnalysis(Canvas& c, AnalysisModel& m, double width, double height) {
  // Below 360 × 100, nothing is drawn at all, not even the background.
  if (width < 360 || height < 100) return;
  const AnalysisLayout layout = analysisLayout(width, height);
  const Rect& panel = layout.panel;
  c.Fill(box(0, 0, width, height), 0xF0F0F0);
  c.Fill(panel, 0xFFFFFF);
  const source::Dataset* d = m.dataset();
  // Without a dataset only a hint is shown, and the model's chart rectangle keeps its earlier
  // value.
  if (d == nullptr) {
    c.Text("Open a recording to inspect complete history", box(panel.L + 8, panel.T + 8, panel.R - 8, panel.T + 30),
           14, kTitle);
    return;
  }
  const double r0 = width - 16, b0 = panel.B;
  const analysis::Options& o = m.options();
  const Interval iv{o.Start, o.End, m.cursor(), o.GapSeconds};
  const std::string name = m.fileNames()[static_cast<std::size_t>(m.selected())];
  c.Text(fmt::format("{} | {:.3f}\u2013{:.3f} s | cursor {:.3f} s", name, o.Start, o.End, m.cursor()),
         box(354, 16, r0 - 8, 38), 12, kTitle);
  c.Text(m.sourceKey() + " | " + m.signalKey(), box(354, 36, r0 - 8, 54), kSmall, kLabel);
  // Without a result, the reference shows the chosen option with zero coordinates. With a result,
  // it shows the reference the result was computed with.
  const analysis::Result* res = m.result() ? &*m.result() : nullptr;
  const analysis::LLH ref = res ? res->ReferenceLLH : analysis::LLH{};
  c.Text(fmt::format("Reference {} (first LLH): {:.8f} / {:.8f} / {:.3f} m | {} | {}",
                     res ? res->Options.Reference : o.Reference, ref[0], ref[1], ref[2], qualityName(o.Quality),
                     d->TimeDomain),
         box(354, 54, r0 - 8, 72), kSmall, kLabel);
  // The chart box is inset in the panel, below the three header lines and above the footer. A 1180
  // × 840 window gives 396, 94, 1148, 552.
  const double l = 396, t = 94, r = r0 - 16, b = b0 - 46;
  // Recorded before the chart is drawn; the linked mode narrows it again.
  m.setChart(box(l, t, r, b));
  switch (m.chartMode()) {
    case ChartMode::Histogram: drawHistogram(c, m, l, t, r, b); break;
    case ChartMode::Elevation: drawElevation(c, m, l, t, r, b); break;
    case ChartMode::Compare: drawCompare(c, m, iv, l, t, r, b); break;
    case ChartMode::Linked: drawLinked(c, m, iv, l, t, r, b); break;
  }
  // The footer sits in the bottom 17 units of the panel.
  c.Text(std::string(analysis::kFormatVersion) + " | SHA256 " + d->SHA256, box(354, b0 - 17, r0 - 8, b0), kSmall,
         kLabel);
}

// The canvas is width × scale by height × scale pixels at 96 × scale dpi, so paintAnalysis draws
// the same layout in layout units as it does on screen.
tervik::Error captureCharts(AnalysisModel& model, double width, double height, double scale,
                            const std::string& path) {
  auto canvas = Canvas::NewOffscreen(static_cast<std::uint32_t>(std::lround(width * scale)),
                                     static_cast<std::uint32_t>(std::lround(height * scale)),
                                     static_cast<float>(96 * scale));
  if (!canvas) return canvas.error();
  tervik::Error err = canvas->Begin();
  if (!err) {
    paintAnalysis(*canvas, model, width, height);
    err = canvas->End();
  }
  QByteArray png;
  if (!err) {
    const Rect panel = analysisLayout(width, height).panel;
    // The panel in pixels. QRect's bottom-right corner is inclusive, hence the − 1, and the crop
    // is clipped to the image. Example: a scale of 2 and a panel left of 346 start the crop at
    // pixel 692.
    const QRect crop = QRect(QPoint(static_cast<int>(std::lround(panel.L * scale)), static_cast<int>(std::lround(panel.T * scale))),
                             QPoint(static_cast<int>(std::lround(panel.R * scale)) - 1,
                                    static_cast<int>(std::lround(panel.B * scale)) - 1))
                           .intersected(canvas->Image().rect());
    // RGB32 drops the alpha channel before encoding.
    const QImage image = canvas->Image().copy(crop).convertToFormat(QImage::Format_RGB32);
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The PNG bytes are built in memory first, so an empty crop or a failed encode returns an
    // error before the target file is touched.
    if (crop.isEmpty() || !image.save(&buffer, "PNG")) err = tervik::Error::New("encode chart PNG");
  }
  // The canvas is closed on every path once it exists, including a failed Begin or End.
  canvas->Close();
  if (err) return err;
  return analysis::ExportFile(path, [&](tervik::Writer& w) {
    return tervik::receiver::WriteAll(w, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(png.constData()),
                                                             static_cast<std::size_t>(png.size())));
  });
}

}  // namespace korvex::ui
