// The main window's frame in signal mode at 1180 x 790, as the window draws it: the plan view of
// 100,000 demo points and, in the right pane, the C/N0 bars, the sky plot and the satellite
// summary of 200 signals in view (50 satellites of five constellations on four bands). Goals of
// the window: median frame under 16 ms, longest under 50 ms. Reports both per run as counters
// (median_ms, longest_ms), and the signal views' own share (views_median_ms).
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "internal/graphics/canvas.h"
#include "internal/model/demo.h"
#include "internal/ui/app/main_layout.h"
#include "internal/ui/plots/plot_painter.h"
#include "internal/ui/plots/signal_painter.h"

namespace {

namespace graphics = korvex::graphics;
namespace model = korvex::model;
namespace ui = korvex::ui;
using korvex::source::Signal;
using Clock = std::chrono::steady_clock;

std::vector<Signal> signalsInView(const tervik::Time& now) {
  const char systems[] = {'G', 'E', 'C', 'J', 'R'};
  std::vector<Signal> rows;
  for (int i = 0; i < 50; ++i) {
    const char system = systems[i % 5];
    // Four bands of each system (GLONASS: its L1 signal IDs and L2).
    const std::vector<std::string> ids = system == 'R' ? std::vector<std::string>{"GSV 1", "GSV 2", "GSV 3", "L2"}
                                                       : std::vector<std::string>{"GSV 1", "GSV 5", "GSV 7", "GSV 9"};
    for (const std::string& id : ids) {
      rows.push_back({.Source = "NMEA", .ID = id, .Label = fmt::format("{}{:02d}", system, i + 1),
                      .CNR = 25.0 + i % 30, .Valid = true, .Updated = now, .Elevation = 5 + i % 80,
                      .Azimuth = (i * 37) % 360, .SkyValid = true, .Used = i % 3 != 0, .UsageUpdated = now});
    }
  }
  return rows;
}

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_SignalModeFrame(benchmark::State& state) {
  const std::vector<Signal> rows = signalsInView(tervik::Time::Now());
  const tervik::receiver::SatelliteSnapshot inventory;
  ui::PlotModel plots;
  plots.points = model::Demo(100000);
  plots.fit({});
  plots.signalMode = true;
  ui::SignalScroll scroll;
  const ui::FrameLayout frame{1180, 790, ui::mainPanes(1180, 790, false), "Live Position"};
  auto canvas = graphics::Canvas::NewOffscreen(1180, 790, 96);
  if (!canvas) {
    state.SkipWithError(canvas.error().Text().c_str());
    return;
  }
  std::vector<double> frames, views;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (canvas->Begin()) state.SkipWithError("begin");
    ui::paintPlots(*canvas, plots, frame);
    const auto plotted = Clock::now();
    ui::paintSignalViews(*canvas, scroll, {rows, inventory, tervik::Time::Now()}, frame.panes.right);
    if (canvas->End()) state.SkipWithError("end");
    const auto end = Clock::now();
    frames.push_back(milliseconds(end - start));
    views.push_back(milliseconds(end - plotted));
  }
  state.counters["signals"] = static_cast<double>(rows.size());
  state.counters["median_ms"] = median(frames);
  state.counters["longest_ms"] = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
  state.counters["views_median_ms"] = median(views);
}
BENCHMARK(BM_SignalModeFrame)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
