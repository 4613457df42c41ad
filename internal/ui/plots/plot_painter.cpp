/*
 * Paints one frame onto a graphics::Canvas: the toolbar band, the sidebar and plan view titles,
 * the plan view, the right pane of E/N/U panels and the log header. The plan view shows a grid,
 * points thinned to one per quality per 2x2 cell, the latest point, the selection and a scale bar.
 * Painting also writes into PlotModel: it stores the trace and panel rectangles used for hit
 * tests, runs prepareFrame and refills the rover hit index. Panels must be laid out before
 * drawSeries and bottomPanel read them.
 */
#include "internal/ui/plots/plot_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "internal/plot/envelope.h"
#include "internal/plot/ticks.h"
#include "internal/ui/common/fix_quality.h"
#include "internal/ui/plots/plot_colors.h"

namespace korvex::ui {
namespace {

using graphics::Canvas;
using graphics::Color;
using graphics::Rect;

constexpr Color kMarker = 0x929DA7;
constexpr Color kSeparator = 0x8B98A5;
constexpr Color kSelectionRing = 0x111111;
constexpr Color kSelectionLine = 0x2675A8;
constexpr std::array<Color, 3> kPanelColors{graphics::RGB(50, 122, 173), graphics::RGB(35, 133, 106),
                                            graphics::RGB(152, 103, 164)};
constexpr std::array<const char*, 3> kAxisTitles{"E / m", "N / m", "U / m"};

float f(double v) { return static_cast<float>(v); }

double axisValue(const model::Point& p, int axis) {
  return axis == 0 ? p.E : axis == 1 ? p.N : p.U;
}

// A tolerance of 1e-8 steps lets tick values with rounding error still count as multiples.
bool onMultiple(double v, double step) {
  const double k = v / step;
  return std::abs(k - std::round(k)) < 1e-8;
}

void drawBorder(Canvas& c, const Rect& r) {
  // Half-unit offsets centre each one-unit line on the pixel row or column just inside the
  // rectangle.
  c.Line(r.L + 0.5f, r.T + 0.5f, r.R - 0.5f, r.T + 0.5f, kGrid, 1);
  c.Line(r.L + 0.5f, r.B - 0.5f, r.R - 0.5f, r.B - 0.5f, kGrid, 1);
  c.Line(r.L + 0.5f, r.T + 0.5f, r.L + 0.5f, r.B - 0.5f, kGrid, 1);
  c.Line(r.R - 0.5f, r.T + 0.5f, r.R - 0.5f, r.B - 0.5f, kGrid, 1);
}

// Three filled circles: the outer ring, a white gap and a centre in the fix-quality colour.
void drawSelectionRings(Canvas& c, float x, float y, int quality) {
  c.Circle(x, y, 6, kSelectionRing, true);
  c.Circle(x, y, 4.5f, kWhite, true);
  c.Circle(x, y, 2.5f, FixQualityColor(quality), true);
}

void drawTraceGrid(Canvas& c, const Rect& r, double x0, double x1, double y0, double y1,
                   double step, double metresPerUnit) {
  c.Clip(r);
  // Labels go on every second tick when one step spans under 50 layout units. Example: 1 m steps
  // at 0.05 m per unit are 20 units apart, so only every 2 m is labelled.
  const double labelStep = step / metresPerUnit < 50 ? 2 * step : step;
  const double sx = x1 - x0, sy = y1 - y0;
  for (double t : plot::traceTicks(x0, x1, step)) {
    const float x = f((t - x0) / sx * r.W() + r.L);
    // The zero line is skipped here because drawTrace draws solid axes through the origin.
    if (t != 0) c.DottedLine(x, r.T, x, r.B, kGrid, 1);
    if (onMultiple(t, labelStep) && x < r.R - 40) {
      c.Text(plot::traceTickLabel(t, step), {x + 4, r.B - 19, std::min(x + 80, r.R - 3), r.B - 2},
             -8, kLabel);
    }
  }
  const std::vector<double> ys = plot::traceTicks(y0, y1, step);
  float labelWidth = 0;
  // The widest label is measured first so all value labels right-align in one column.
  for (double t : ys) labelWidth = std::max(labelWidth, c.TextWidth(plot::traceTickLabel(t, step), -8));
  for (double t : ys) {
    const float y = f(r.B - (t - y0) / sy * r.H());
    if (t != 0) c.DottedLine(r.L, y, r.R, y, kGrid, 1);
    // Labels stop 20 units above the bottom so they stay clear of the row of x labels.
    if (onMultiple(t, labelStep) && r.T <= y && y < r.B - 20) {
      c.RightText(plot::traceTickLabel(t, step), {r.L + 2, y + 2, r.L + 2 + labelWidth, y + 19}, -8,
                  kLabel);
    }
  }
  c.Unclip();
  drawBorder(c, r);
}

// Marks cells of the plan view already holding a point of some quality.
class cellSet {
 public:
  // One byte per cell with a bit for each quality 0..7; other qualities and cells off the grid go
  // to the hash set instead. Sizes are clamped to at least one.
  cellSet(int columns, int rows)
      : columns_(std::max(columns, 1)), bits_(static_cast<std::size_t>(columns_) * std::max(rows, 1)) {}
  // True the first time a cell and quality are seen.
  bool insert(int cx, int cy, int quality) {
    if (quality >= 0 && quality < 8 && cx >= 0 && cx < columns_ && cy >= 0 &&
        static_cast<std::size_t>(cy) * columns_ < bits_.size()) {
      std::uint8_t& cell = bits_[static_cast<std::size_t>(cy) * columns_ + cx];
      const auto bit = static_cast<std::uint8_t>(1u << quality);
      if (cell & bit) return false;
      cell |= bit;
      return true;
    }
    // Packs cx, cy and quality into one key for cells the bit grid cannot hold.
    return others_.insert((static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32) ^
                          (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cy)) << 8) ^
                          static_cast<std::uint64_t>(static_cast<std::uint32_t>(quality)))
        .second;
  }

 private:
  int columns_;
  std::vector<std::uint8_t> bits_;
  std::unordered_set<std::uint64_t> others_;
};

void drawTrace(Canvas& c, PlotModel& m, const Rect& r) {
  const double W = r.W(), H = r.H();
  const double sx = m.view.SpanX(W, H), sy = m.view.SpanY(W, H);
  // Metres per layout unit, which sets the grid step and the scale bar.
  const double metres = sx / W;
  const plot::ScaleBar bar = plot::traceScale(metres);
  drawTraceGrid(c, r, m.view.X - sx / 2, m.view.X + sx / 2, m.view.Y - sy / 2, m.view.Y + sy / 2,
                bar.Step, metres);

  c.Clip(r);
  auto mapX = [&](double e) { return f(((e - m.view.X) / sx + 0.5) * W + r.L); };
  auto mapY = [&](double n) { return f((0.5 - (n - m.view.Y) / sy) * H + r.T); };
  const float ox = mapX(0), oy = mapY(0);
  c.Line(ox, r.T, ox, r.B, kGrid, 1);
  c.Line(r.L, oy, r.R, oy, kGrid, 1);
  c.Circle(ox, oy, 3, kGrid, true);

  // The rover plot's hit index follows what is drawn, for clicks on the plan view.
  RoverHitIndex* hits = m.layers.size() == m.points.size() ? m.roverHits : nullptr;
  // An index already built for this view, rectangle and origin is kept instead of being rebuilt.
  if (hits != nullptr && hits->builtFor(m.view, r, m.displayOrigin)) hits = nullptr;
  if (hits != nullptr) hits->reset(m.view, r, m.displayOrigin);
  // Cells are 2x2 layout units, with one extra row and column for the edge.
  cellSet cells(static_cast<int>(W / 2) + 1, static_cast<int>(H / 2) + 1);
  for (std::size_t i = 0; i < m.points.size(); ++i) {
    const model::Point p = model::Display(m.displayOrigin, m.points[i]);
    const float x = mapX(p.E), y = mapY(p.N);
    if (!r.Contains(x, y)) continue;
    // Every visible point goes into the hit index before thinning, so clicks still find points
    // that were not drawn.
    if (hits != nullptr) hits->add(x, y, m.layers[i]);
    // Only the first point of each quality in a cell is drawn. Example: many quality-4 points in
    // one 2x2 cell give a single dot.
    if (!cells.insert(static_cast<int>((x - r.L) / 2), static_cast<int>((y - r.T) / 2), p.Quality)) {
      continue;
    }
    c.Circle(x, y, 1.5f, FixQualityColor(p.Quality), true);
  }
  if (!m.points.empty()) {
    const model::Point p = model::Display(m.displayOrigin, m.points.back());
    c.Circle(mapX(p.E), mapY(p.N), 3.5f, FixQualityColor(p.Quality), false);
    c.Circle(mapX(p.E), mapY(p.N), 1.5f, kMarker, true);
  }
  if (auto s = m.selectedDisplayed()) {
    const float x = mapX(s->E), y = mapY(s->N);
    if (r.Contains(x, y)) drawSelectionRings(c, x, y, s->Quality);
  }
  c.Unclip();

  // The scale bar is bar.Step / metres units long and ends 16 units from the right edge, on a
  // white backing so points do not show through.
  const float xr = r.R - 16, xl = f(xr - bar.Step / metres), yb = r.B - 29;
  c.Fill({xl - 8, yb - 26, xr + 8, yb + 7}, kWhite);
  c.Line(xl, yb, xr, yb, kMarker, 1);
  c.Line(xl, yb - 4, xl, yb + 3, kMarker, 1);
  c.Line(xr, yb - 4, xr, yb + 3, kMarker, 1);
  c.Text(bar.Label, {xl, yb - 24, xr + 4, yb - 6}, 11, kMarker);
}

void drawGrid(Canvas& c, bool utc, bool showX, const Rect& r, double x0, double x1, double y0,
              double y1) {
  c.Clip(r);
  // The time step depends on the range and panel width, the value step on the value per layout
  // unit.
  const double timeStep = plot::timeAxisStep(x0, x1, r.W());
  const double valueStep = plot::rtkAutoTick((y1 - y0) / r.H());
  for (double t : plot::traceTicks(x0, x1, timeStep)) {
    const float x = f((t - x0) / (x1 - x0) * r.W() + r.L);
    if (t == 0) {
      c.Line(x, r.T, x, r.B, kGrid, 1);
    } else {
      c.DottedLine(x, r.T, x, r.B, kGrid, 1);
    }
    // Only the bottom panel labels time, and no label starts within 58 units of the right edge.
    if (showX && x < r.R - 58) {
      const std::string label =
          utc ? plot::enuTimeLabel(t, timeStep) : plot::traceTickLabel(t, timeStep);
      c.Text(label, {x + 4, r.B - 19, std::min(x + 85, r.R - 3), r.B - 2}, -8, kLabel);
    }
  }
  const std::vector<double> ys = plot::traceTicks(y0, y1, valueStep);
  float labelWidth = 0;
  for (double v : ys) {
    labelWidth = std::max(labelWidth, c.TextWidth(plot::traceTickLabel(v, valueStep), -8));
  }
  const float labelBottom = showX ? r.B - 22 : r.B - 2;
  for (double v : ys) {
    const float y = f(r.B - (v - y0) / (y1 - y0) * r.H());
    if (v == 0) {
      c.Line(r.L, y, r.R, y, kGrid, 1);
    } else {
      c.DottedLine(r.L, y, r.R, y, kGrid, 1);
    }
    // Value labels stay below the panel title (24 units) and above the time labels on the bottom
    // panel.
    if (y + 2 >= r.T + 24 && y + 19 <= labelBottom) {
      c.RightText(plot::traceTickLabel(v, valueStep), {r.L + 2, y + 2, r.L + 2 + labelWidth, y + 19},
                  -8, kLabel);
    }
  }
  c.Unclip();
  drawBorder(c, r);
}

void drawSeries(Canvas& c, const PlotModel& m, int j, bool bottom) {
  const Rect& r = m.panels[static_cast<std::size_t>(j)];
  const double W = r.W(), H = r.H();
  if (W < 10 || H < 10) return;
  double lo = m.yrange[static_cast<std::size_t>(j)][0], hi = m.yrange[static_cast<std::size_t>(j)][1];
  // An empty or inverted range falls back to -1..1 so mapY never divides by zero.
  if (!(lo < hi)) lo = -1, hi = 1;
  const double t0 = m.t0, t1 = m.t1;
  // Live data gets UTC time labels and demo data plain seconds.
  drawGrid(c, !m.demo, bottom, r, t0, t1, lo, hi);
  auto mapX = [&](double t) { return f((t - t0) / (t1 - t0) * W + r.L); };
  auto mapY = [&](double v) { return f(r.B - (v - lo) / (hi - lo) * H); };
  c.Clip(r);

  const std::vector<model::Point> line = plot::EnvelopeMapped(
      m.points, t0, t1, static_cast<int>(W), static_cast<plot::Axis>(j), m.displayOrigin);
  for (std::size_t i = 1; i < line.size(); ++i) {
    const model::Point& a = line[i - 1];
    const model::Point& b = line[i];
    // A segment starting at negative T is not drawn, and in live data neither is one spanning more
    // than 300 s.
    if (a.T < 0) continue;
    if (!m.demo && b.T - a.T > 300) continue;
    c.Line(mapX(a.T), mapY(axisValue(a, j)), mapX(b.T), mapY(axisValue(b, j)), kGrid, 1);
  }
  // Dots for every point in [t0, t1], found by binary search on the time-sorted points.
  auto first = std::lower_bound(m.points.begin(), m.points.end(), t0,
                                [](const model::Point& p, double v) { return p.T < v; });
  for (auto it = first; it != m.points.end() && it->T <= t1; ++it) {
    const model::Point p = model::Display(m.displayOrigin, *it);
    c.Circle(mapX(p.T), mapY(axisValue(p, j)), 1.5f, FixQualityColor(p.Quality), true);
  }
  if (!m.points.empty() && t0 <= m.points.back().T && m.points.back().T <= t1) {
    const model::Point p = model::Display(m.displayOrigin, m.points.back());
    const float x = mapX(p.T), y = mapY(axisValue(p, j));
    c.Line(x, r.T, x, r.B, 0x000000, 1);
    c.Circle(x, y, 3.5f, kWhite, true);
    c.Circle(x, y, 3.5f, FixQualityColor(p.Quality), false);
    c.Circle(x, y, 1.5f, kMarker, true);
  }
  // The selection is marked only when its time is inside the visible window.
  if (auto s = m.selectedDisplayed(); s && t0 <= s->T && s->T <= t1) {
    const float x = mapX(s->T);
    c.Line(x, r.T, x, r.B, kSelectionLine, 1);
    drawSelectionRings(c, x, mapY(axisValue(*s, j)), s->Quality);
  }
  c.Unclip();
  c.Text(kAxisTitles[static_cast<std::size_t>(j)], {r.L + 5, r.T + 4, r.L + 65, r.T + 24}, 12,
         kPanelColors[static_cast<std::size_t>(j)]);
  if (bottom) {
    c.Text(m.demo ? "Time / s" : "UTC", {r.R - 62, r.B - 39, r.R - 4, r.B - 20}, 11, kLabel);
  }
}

void drawRightPane(Canvas& c, PlotModel& m, const Rect& pane) {
  // Clearing the rectangles leaves hidden panels, and all panels in signal mode, zero-width, which
  // regionAt and bottomPanel treat as absent.
  m.panels = {};
  if (m.signalMode) return;  // the signal views paint this pane (signal_painter.h)
  // Runs before layout and drawing so centring and the vertical fit apply to this frame.
  m.prepareFrame();
  c.Fill(pane, kWhite);
  std::array<bool, 3> shown = m.axes;
  int count = static_cast<int>(std::count(shown.begin(), shown.end(), true));
  // If no axis is shown, all three are drawn anyway.
  if (count == 0) {
    shown = {true, true, true};
    count = 3;
  }
  // The pane is split into equal panels with 6-unit gaps. Example: a height of 312 with three
  // panels gives (312 - 12) / 3 = 100 each.
  const float ph = (pane.H() - static_cast<float>(count - 1) * 6) / static_cast<float>(count);
  int k = 0;
  for (std::size_t j = 0; j < 3; ++j) {
    if (!shown[j]) continue;
    const float top = pane.T + static_cast<float>(k) * (ph + 6);
    m.panels[j] = {pane.L, top, pane.R, top + ph};
    ++k;
  }
  // Computed only after all shown panels have their rectangles.
  const int bottom = m.bottomPanel();
  k = 0;
  for (int j = 0; j < 3; ++j) {
    if (!shown[static_cast<std::size_t>(j)]) continue;
    drawSeries(c, m, j, j == bottom);
    if (++k < count) {
      // The separator sits in the middle of the 6-unit gap below each panel except the last.
      const float y = m.panels[static_cast<std::size_t>(j)].B + 3;
      c.Line(pane.L, y, pane.R, y, kSeparator, 1.5f);
    }
  }
}

void drawLogHeader(Canvas& c, const Rect& log) {
  const float top = log.T - 23, bottom = log.T - 2;
  const std::string title = "Message Info";
  const std::string note = "RX / Correction TX / PPK · latest 1,000 lines";
  c.Text(title, {log.L, top, log.R, bottom}, 12, kTitle);
  const float noteLeft = log.L + c.TextWidth(title, 12) + 8;
  const float noteRight = noteLeft + c.TextWidth(note, 11);
  std::string hint = "Scroll up to inspect · Ctrl+C to copy";
  float hintLeft = log.R - c.TextWidth(hint, 11);
  // The hint is shortened when it would come within 8 units of the note. The note is dropped if it
  // still overlaps, and the hint is drawn only if it starts right of the note's start.
  if (hintLeft < noteRight + 8) {
    hint = "Ctrl+C to copy";
    hintLeft = log.R - c.TextWidth(hint, 11);
  }
  if (noteRight <= hintLeft) c.Text(note, {noteLeft, top, hintLeft, bottom}, 11, kLabel);
  if (hintLeft > noteLeft) c.RightText(hint, {hintLeft, top, log.R, bottom}, 11, kLabel);
}

}  // namespace

void paintPlots(Canvas& c, PlotModel& m, const FrameLayout& frame) {
  const MainPanes& p = frame.panes;
  // Toolbar band 46 units tall, with a divider line on its last row.
  c.Fill({0, 0, f(frame.width), 46}, 0xF0F0F0);
  c.Line(0, 45, f(frame.width), 45, 0xD5DBE0, 1);

  c.Text(frame.sidebarTitle, {p.sidebar.L + 4, p.sidebar.T - 24, p.sidebar.R, p.sidebar.T}, 13,
         kTitle);
  c.Text("PosPlot", {p.trace.L + 4, p.trace.T - 24, p.trace.R, p.trace.T}, 13, kTitle);
  c.Fill(p.trace, kWhite);
  // The trace rectangle is stored even when it is too small to draw, so hit tests match the
  // layout.
  m.trace = p.trace;
  if (p.trace.W() > 20 && p.trace.H() > 20) drawTrace(c, m, p.trace);

  // The right pane is drawn only when it has width.
  if (p.right.W() > 0) drawRightPane(c, m, p.right);
  drawLogHeader(c, p.log);
}

}  // namespace korvex::ui
