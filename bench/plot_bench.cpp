// Drawing cost of the position plots with long series:
//   BM_EnvelopeMillion     - min/max thinning of 1,000,000 points (100 s... 27 h at 10 Hz) into
//                            1,200 columns, the line of one time panel. Goal: under 5 ms.
//   BM_EnvelopeReprojected - the same with every point re-projected around a display origin.
//   BM_OffscreenFrame      - one 1180 x 790 offscreen frame of 100,000 points through the canvas,
//                            laid out as the main window draws it: the plan view with its grid and
//                            one dot per 2 x 2 cell and quality, and three E/N/U time panels with
//                            grid, time labels, the thinned line and the points. Goal: under 30 ms.
//                            every_dot:1 draws a dot for each of the 100,000 points in each panel;
//                            every_dot:0 draws dots only at the thinned line's points.
#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include <benchmark/benchmark.h>

#include "internal/graphics/canvas.h"
#include "internal/model/demo.h"
#include "internal/model/origin.h"
#include "internal/plot/envelope.h"
#include "internal/plot/ticks.h"
#include "internal/plot/view.h"

namespace {

using korvex::graphics::Canvas;
using korvex::graphics::Color;
using korvex::graphics::Rect;
using korvex::model::Point;
namespace plot = korvex::plot;

// Demo points with the fix quality changing now and then, as a real session's would.
std::vector<Point> series(int n) {
  std::vector<Point> points = korvex::model::Demo(n);
  for (std::size_t i = 0; i < points.size(); ++i) points[i].Quality = (i / 5000) % 7 == 6 ? 5 : 4;
  return points;
}

void BM_EnvelopeMillion(benchmark::State& state) {
  const std::vector<Point> points = series(1'000'000);
  const double t0 = points.front().T, t1 = points.back().T;
  std::size_t kept = 0;
  for (auto _ : state) {
    auto out = plot::EnvelopeMapped(points, t0, t1, 1200, plot::Axis::U, std::nullopt);
    kept = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["kept"] = static_cast<double>(kept);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}
BENCHMARK(BM_EnvelopeMillion)->Unit(benchmark::kMillisecond);

void BM_EnvelopeReprojected(benchmark::State& state) {
  const korvex::model::Origin first = korvex::model::NewOrigin(59.9, 10.7, 40);
  const korvex::model::Origin display = korvex::model::NewOrigin(59.9001, 10.7001, 41);
  std::vector<Point> points(1'000'000);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double a = static_cast<double>(i) * 1e-4;
    points[i] = first.Project(59.9 + 1e-6 * std::sin(a), 10.7 + 1e-6 * std::cos(a), 40,
                              static_cast<double>(i) * 0.1, 4);
  }
  for (auto _ : state) {
    auto out = plot::EnvelopeMapped(points, 0, points.back().T, 1200, plot::Axis::U, display);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}
BENCHMARK(BM_EnvelopeReprojected)->Unit(benchmark::kMillisecond);

Color qualityColor(int q) { return q == 4 ? 0x2E9E4F : 0xE59A1C; }

void grid(Canvas& c, const Rect& r, double x0, double x1, double y0, double y1, double xStep,
          double yStep, bool time) {
  c.Clip(r);
  for (double x : plot::traceTicks(x0, x1, xStep)) {
    const auto px = static_cast<float>(r.L + (x - x0) / (x1 - x0) * r.W());
    c.DottedLine(px, r.T, px, r.B, 0xC0C0C0, 1);
    const std::string label = time ? plot::enuTimeLabel(x, xStep) : plot::traceTickLabel(x, xStep);
    c.Text(label, {px + 4, r.B - 19, std::min(px + 85, r.R - 3), r.B - 2}, -8, 0x657382);
  }
  for (double y : plot::traceTicks(y0, y1, yStep)) {
    const auto py = static_cast<float>(r.B - (y - y0) / (y1 - y0) * r.H());
    c.DottedLine(r.L, py, r.R, py, 0xC0C0C0, 1);
    c.RightText(plot::traceTickLabel(y, yStep), {r.L + 2, py + 2, r.L + 60, py + 19}, -8,
                0x657382);
  }
  c.Unclip();
}

void planView(Canvas& c, const Rect& r, const std::vector<Point>& points) {
  c.Fill(r, 0xFFFFFF);
  const plot::View view = plot::FitMapped(points, std::nullopt);
  const double sx = view.SpanX(r.W(), r.H()), sy = view.SpanY(r.W(), r.H());
  const double step = plot::traceScale(sx / r.W()).Step;
  grid(c, r, view.X - sx / 2, view.X + sx / 2, view.Y - sy / 2, view.Y + sy / 2, step, step,
       false);
  c.Clip(r);
  // One bit per 2 x 2 cell and fix quality (0..15).
  const auto columns = static_cast<std::size_t>(r.W() / 2) + 1;
  std::vector<std::uint16_t> cells(columns * (static_cast<std::size_t>(r.H() / 2) + 1));
  for (const Point& p : points) {
    const auto x = static_cast<float>(((p.E - view.X) / sx + 0.5) * r.W() + r.L);
    const auto y = static_cast<float>((0.5 - (p.N - view.Y) / sy) * r.H() + r.T);
    if (!r.Contains(x, y)) continue;
    std::uint16_t& cell = cells[static_cast<std::size_t>((y - r.T) / 2) * columns +
                                static_cast<std::size_t>((x - r.L) / 2)];
    const auto bit = static_cast<std::uint16_t>(1u << (p.Quality & 15));
    if (cell & bit) continue;
    cell |= bit;
    c.Circle(x, y, 1.5f, qualityColor(p.Quality), true);
  }
  c.Unclip();
}

void timePanel(Canvas& c, const Rect& r, const std::vector<Point>& points, plot::Axis axis,
               bool everyDot) {
  c.Fill(r, 0xFFFFFF);
  const double t0 = points.front().T, t1 = points.back().T;
  auto value = [axis](const Point& p) {
    return axis == plot::Axis::E ? p.E : axis == plot::Axis::N ? p.N : p.U;
  };
  double lo = INFINITY, hi = -INFINITY;
  for (const Point& p : points) lo = std::min(lo, value(p)), hi = std::max(hi, value(p));
  grid(c, r, t0, t1, lo, hi, plot::timeAxisStep(t0, t1, r.W()), plot::rtkAutoTick((hi - lo) / r.H()),
       true);
  auto px = [&](double t) { return static_cast<float>(r.L + (t - t0) / (t1 - t0) * r.W()); };
  auto py = [&](double v) { return static_cast<float>(r.B - (v - lo) / (hi - lo) * r.H()); };
  c.Clip(r);
  const auto line = plot::EnvelopeMapped(points, t0, t1, static_cast<int>(r.W()), axis, std::nullopt);
  for (std::size_t i = 1; i < line.size(); ++i) {
    c.Line(px(line[i - 1].T), py(value(line[i - 1])), px(line[i].T), py(value(line[i])),
           0xC0C0C0, 1);
  }
  for (const Point& p : everyDot ? std::span<const Point>(points) : std::span<const Point>(line)) {
    c.Circle(px(p.T), py(value(p)), 1.5f, qualityColor(p.Quality), true);
  }
  c.Unclip();
}

void BM_OffscreenFrame(benchmark::State& state) {
  const std::vector<Point> points = series(100'000);
  auto canvas = Canvas::NewOffscreen(1180, 790, 96);
  if (!canvas) {
    state.SkipWithError(canvas.error().Text().c_str());
    return;
  }
  for (auto _ : state) {
    if (canvas->Begin()) state.SkipWithError("begin");
    canvas->Text("PosPlot", {8, 6, 590, 26}, 14, 0x1F2933);
    planView(*canvas, {8, 30, 590, 782}, points);
    const plot::Axis axes[] = {plot::Axis::E, plot::Axis::N, plot::Axis::U};
    for (int k = 0; k < 3; ++k) {
      const float top = 30 + 252.0f * static_cast<float>(k);
      timePanel(*canvas, {600, top, 1172, top + 248}, points, axes[k], state.range(0) != 0);
    }
    if (canvas->End()) state.SkipWithError("end");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}
BENCHMARK(BM_OffscreenFrame)->ArgName("every_dot")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
