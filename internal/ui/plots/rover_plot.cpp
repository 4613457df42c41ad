/*
 * Loads a rover file and its newest PPK solution on a background task, gives both layers times in
 * Unix seconds and per-layer counts, and swaps them into the window's plot model. select starts a
 * load and parks the live points the first time; poll takes the finished result and calls apply,
 * which merges both layers in time order with a parallel layer list; close restores the live
 * points. The clicked summary is kept as layer plus one in summaryLayer_ and dropped once its
 * layer has no points shown.
 */
#include "internal/ui/plots/rover_plot.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>

#include <fmt/format.h>

#include "internal/applog/with_error.h"
#include "internal/ppk/gps_time.h"
#include "internal/ppk/solution_file.h"

namespace korvex::ui {
namespace {

constexpr double kDay = 86400;

double unixSeconds(const tervik::Time& t) { return static_cast<double>(t.UnixNano()) / 1e9; }

// The time `seconds` after the Unix epoch as "YYYY-MM-DD hh:mm:ss.sss" in UTC, the fraction first
// rounded to whole nanoseconds.
std::string utcText(double seconds) {
  double whole = std::floor(seconds);
  // Rounding can reach a full second (5.9999999999 gives 1000000000 ns), so that is carried into
  // the whole seconds.
  auto ns = static_cast<std::int64_t>(std::llround((seconds - whole) * 1e9));
  if (ns >= 1000000000) {
    whole += 1;
    ns -= 1000000000;
  }
  const tervik::Time t = tervik::Time::FromUnixNano(static_cast<std::int64_t>(whole) * 1000000000 + ns);
  const tervik::CivilTime c = tervik::Civil(t, true);
  // Milliseconds are truncated from the nanoseconds, so .9996 s shows as .999.
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", c.year, c.month, c.day, c.hour,
                     c.minute, c.second, c.nanosecond / 1000000);
}

RoverLayerSummary summarize(const std::vector<model::Point>& points) {
  RoverLayerSummary s;
  s.count = static_cast<int>(points.size());
  // Start and end are seeded from the first point so min and max never include the initial 0.
  if (!points.empty()) s.start = s.end = points.front().T;
  for (const model::Point& p : points) {
    // Other qualities count only in count; text() derives "Other" from the difference.
    if (p.Quality == 4) ++s.fixed;
    if (p.Quality == 5) ++s.floating;
    s.start = std::min(s.start, p.T);
    s.end = std::max(s.end, p.T);
  }
  return s;
}

// The raw layer's rows: the valid records of one source, "NMEA / GN" when it has any, else the
// source with the most (the first of equals, in the loader's order).
std::vector<ppk::positionRow> rawRows(const std::vector<ppk::positionRow>& rows) {
  // The map iterates alphabetically, so this list keeps first-seen order for breaking ties.
  std::vector<std::string> order;
  std::map<std::string, std::vector<ppk::positionRow>> valid;
  for (const ppk::positionRow& r : rows) {
    // A source is listed even when none of its rows are valid, so it keeps its place in the order.
    if (!valid.contains(r.source)) order.push_back(r.source);
    auto& list = valid[r.source];
    if (r.valid && r.point.Position != nullptr) list.push_back(r);
  }
  if (!valid["NMEA / GN"].empty()) return valid["NMEA / GN"];
  const std::string* best = nullptr;
  for (const std::string& source : order) {
    // The strict > keeps the earlier source among equals.
    if (best == nullptr || valid[source].size() > valid[*best].size()) best = &source;
  }
  return best != nullptr ? valid[*best] : std::vector<ppk::positionRow>{};
}

}  // namespace

std::string RoverLayerSummary::rangeLabel(bool relative) const {
  if (relative) return fmt::format("{:.3f} s to {:.3f} s", start, end);
  return utcText(start) + " to " + utcText(end) + " UTC";
}

std::string RoverSummary::text(const std::string& path, int layer) const {
  std::string out = fmt::format("Rover summary - {}\r\nRover file: {}\r\n",
                                layer == kRoverLayerSolution ? "PPK" : "NMEA", path);
  if (raw.count > 0) {
    out += fmt::format("NMEA: {} points | {}\r\n", raw.count, raw.rangeLabel(relative));
  } else {
    out += "NMEA: No valid positions\r\n";
  }
  if (solutionFile.empty()) return out + "PPK: No solution loaded";
  // Example: 100 points, 60 fixed and 30 float give "Other 10". The solution's range is always
  // absolute.
  return out + fmt::format("PPK file: {}\r\nPPK: {} points | {}\r\nFIX {} | FLOAT {} | Other {}",
                           solutionFile, solved.count, solved.rangeLabel(false), solved.fixed,
                           solved.floating, solved.count - solved.fixed - solved.floating);
}

RoverPoints roverPlotPoints(std::span<const ppk::positionRow> raw,
                            std::span<const ppk::positionRow> solution,
                            const std::string& timeDomain) {
  RoverPoints out;
  for (const ppk::positionRow& r : solution) {
    model::Point p = r.point;
    p.T = unixSeconds(timeDomain == "GPST" ? ppk::gpsEpochUTC(r.epoch) : r.epoch);
    out.solution.push_back(std::move(p));
  }
  double anchor = 0;
  // Only a raw file whose first row has no UTC date needs an anchor: a whole number of days
  // nearest the gap to the first solution time. Solution starting at 867700 s and raw time of day
  // 3600 give (867700 - 3600) / 86400 = 10.001, rounded to 10, so the anchor is 864000.
  if (!raw.empty() && raw.front().utc.IsZero()) {
    if (!out.solution.empty()) {
      anchor = std::round((out.solution.front().T - raw.front().timeOfDay) / kDay) * kDay;
    } else {
      out.relative = true;
    }
  }
  for (const ppk::positionRow& r : raw) {
    model::Point p = r.point;
    // Rows that do carry UTC use it; only the others get the anchor.
    p.T = r.utc.IsZero() ? r.timeOfDay + anchor : unixSeconds(r.utc);
    out.raw.push_back(std::move(p));
  }
  if (out.relative) {
    // relative is set only for a non-empty raw list, so front() exists; times of day 3600 and 3601
    // become 0 and 1.
    const double first = out.raw.front().T;
    for (model::Point& p : out.raw) p.T -= first;
  }
  return out;
}

RoverPlotResult loadRoverPlot(const tervik::Context& ctx, const std::string& rover) {
  RoverPlotResult out;
  std::vector<ppk::positionRow> raw, solution;
  std::string timeDomain;
  if (auto rows = ppk::loadPositionRows(ctx, rover, false)) {
    raw = rawRows(rows->rows);
  } else {
    out.messages.push_back(applog::WithError("Read Rover NMEA failed", rows.error()));
  }
  // An empty result means no solution exists, which is not logged.
  auto latest = ppk::latestRoverSolution(rover);
  if (!latest) {
    out.messages.push_back(applog::WithError("Read PPK solution failed", latest.error()));
  } else if (!latest->empty()) {
    if (auto rows = ppk::loadPositionRows(ctx, *latest, true)) {
      // The file name is kept only once the solution has loaded, so hasSolution stays false after
      // a failed load.
      out.summary.solutionFile = *latest;
      timeDomain = rows->timeDomain;
      for (ppk::positionRow& r : rows->rows) {
        if (r.valid && r.point.Position != nullptr) solution.push_back(std::move(r));
      }
    } else {
      out.messages.push_back(applog::WithError("Load PPK solution failed", rows.error()));
    }
  }
  RoverPoints points = roverPlotPoints(raw, solution, timeDomain);
  out.summary.relative = points.relative;
  out.summary.raw = summarize(points.raw);
  out.summary.solved = summarize(points.solution);
  out.raw = std::move(points.raw);
  out.solution = std::move(points.solution);
  return out;
}

bool RoverPlot::rawHidden(const std::string& path) const {
  auto it = hideRaw_.find(path);
  return it != hideRaw_.end() && it->second;
}

void RoverPlot::select(const std::string& path, bool reload, const std::string& activeRecording) {
  if (path.empty() || path == activeRecording || (path == path_ && !reload)) return;
  // Cancelling first keeps a result of the previous file from arriving later in poll.
  load_.Cancel();
  keepView_ = path == path_;
  PlotModel& plots = s_.plots;
  // Checked before path_ changes: only the switch from live data parks the live points.
  if (!shown()) {
    s_.livePoints = std::move(plots.points);
    plots.points.clear();
    s_.roverPlotShown = true;
  }
  // A reload keeps the old layers, selection and origin until the new result arrives; a new file
  // drops them.
  if (path != path_) {
    summaryLayer_ = 0;
    raw_.clear();
    solution_.clear();
    summary_ = {};
    hits_.clear();
    plots.points.clear();
    plots.layers.clear();
    plots.displayOrigin.reset();
    plots.selected.reset();
    s_.fit();
  }
  path_ = path;
  // The painter fills this index while drawing the rover plot.
  plots.roverHits = &hits_;
  load_.Start([path](const tervik::Context& ctx) { return loadRoverPlot(ctx, path); });
}

void RoverPlot::focus(const std::string& path, const std::string& activeRecording) {
  if (path != path_) {
    select(path, false, activeRecording);
    return;
  }
  summaryLayer_ = 0;
  // Fitting only when points exist.
  if (!s_.plots.points.empty()) s_.fit();
}

void RoverPlot::reset() {
  load_.Cancel();
  path_.clear();
  raw_.clear();
  solution_.clear();
  summary_ = {};
  summaryLayer_ = 0;
  hits_.clear();
}

void RoverPlot::close() {
  if (!shown()) return;
  reset();
  PlotModel& plots = s_.plots;
  // reset runs first so a running load cannot deliver into the restored live plot.
  plots.points = std::move(s_.livePoints);
  s_.livePoints.clear();
  s_.roverPlotShown = false;
  plots.layers.clear();
  // Without the index pointer the painter stops filling the rover index.
  plots.roverHits = nullptr;
  plots.displayOrigin.reset();
  plots.selected.reset();
  s_.fit();
}

void RoverPlot::poll() {
  std::optional<RoverPlotResult> result = load_.Poll();
  if (!result) return;
  raw_ = std::move(result->raw);
  solution_ = std::move(result->solution);
  summary_ = std::move(result->summary);
  for (const std::string& m : result->messages) {
    s_.eventLog.Record(applog::ModulePPK, applog::Level::Warn, m);
  }
  const std::string name = std::filesystem::path(path_).filename().string();
  s_.eventLog.Record(applog::ModulePPK, applog::Level::Info,
                     fmt::format("Loaded {}: NMEA {} points | PPK {} points", name, raw_.size(),
                                 solution_.size()));
  // A first load or a new file fits the view; a reload keeps it.
  apply(!keepView_);
}

void RoverPlot::toggleRaw(const std::string& path) {
  hideRaw_[path] = !rawHidden(path);
  if (path == path_) apply(false);
}

void RoverPlot::apply(bool resetView) {
  // The points change, so the index is empty and builtFor stays false until the painter rebuilds
  // it.
  hits_.clear();
  updateSummary();
  PlotModel& plots = s_.plots;
  std::vector<std::pair<model::Point, std::uint8_t>> all;
  if (!rawHidden(path_)) {
    for (const model::Point& p : raw_) all.emplace_back(p, kRoverLayerRaw);
  }
  for (const model::Point& p : solution_) all.emplace_back(p, kRoverLayerSolution);
  // The stable sort keeps raw before solution at equal times, since raw points are added first.
  std::stable_sort(all.begin(), all.end(),
                   [](const auto& a, const auto& b) { return a.first.T < b.first.T; });
  plots.points.clear();
  plots.layers.clear();
  for (auto& [p, layer] : all) {
    plots.points.push_back(std::move(p));
    plots.layers.push_back(layer);
  }
  if (plots.selected && plots.selectedIndex() < 0) plots.selected.reset();
  // The view is refitted for a new load or while no display origin is set.
  if (resetView || !plots.displayOrigin) {
    plots.displayOrigin.reset();
    s_.fit();
  }
}

void RoverPlot::updateSummary() {
  if (summaryLayer_ == 0) return;
  const bool rawShown = !raw_.empty() && !rawHidden(path_);
  // Layer 1 counts only when raw points exist and are not hidden; layer 2 whenever solution points
  // exist.
  const bool has = summaryLayer_ == 1 + kRoverLayerRaw ? rawShown : !solution_.empty();
  if (!has) summaryLayer_ = 0;
}

void RoverPlot::showSummaryAt(double x, double y) {
  const PlotModel& plots = s_.plots;
  // A click is ignored until the painter has built the index for the current view, rectangle and
  // origin, so stale positions are never matched.
  if (!shown() || !hits_.builtFor(plots.view, plots.trace, plots.displayOrigin)) return;
  const int layer = hits_.nearest(static_cast<float>(x), static_cast<float>(y));
  // nearest's -1 becomes 0, hidden; layers 0 and 1 become 1 and 2.
  summaryLayer_ = layer < 0 ? 0 : layer + 1;
  updateSummary();
}

std::string RoverPlot::summaryText() const {
  if (summaryLayer_ == 0) return {};
  return summary_.text(path_, summaryLayer_ - 1);
}

}  // namespace korvex::ui
