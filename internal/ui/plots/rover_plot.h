// The rover plot of PPK mode: the position plot shows a project's rover file instead of the live
// session, as two layers: the receiver's own positions from the raw file ("NMEA", may be hidden)
// and the newest PPK solution of that file ("PPK"). The file loads in the background while the
// live session keeps running; its points wait in WindowState::livePoints until the rover plot
// closes. A click near a plotted point shows a summary of that point's layer.
//
// Window thread only; the load runs on a task of its own.
#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

#include "internal/model/point.h"
#include "internal/ppk/position_rows.h"
#include "internal/ui/app/window_state.h"
#include "internal/ui/plots/rover_hits.h"
#include "tervik/base/background_task.h"
#include "tervik/base/context.h"

namespace korvex::ui {

struct RoverLayerSummary {
  int count = 0;
  int fixed = 0;     // quality 4 (RTK fixed)
  int floating = 0;  // quality 5 (RTK float)
  double start = 0, end = 0;  // smallest and largest time, seconds; 0 and 0 when empty

  // "<start> to <end>": relative seconds as "%.3f s", absolute ones as UTC date and time
  // "YYYY-MM-DD hh:mm:ss.sss" with " UTC" after the end.
  std::string rangeLabel(bool relative) const;
};

struct RoverSummary {
  std::string solutionFile;  // empty without a solution
  RoverLayerSummary raw, solved;
  bool relative = false;  // raw times are seconds from the first one: no absolute time is known

  // The summary box's text for the rover file `path` when `layer` (kRoverLayerRaw or
  // kRoverLayerSolution) was clicked; lines separated by CR LF.
  std::string text(const std::string& path, int layer) const;
};

struct RoverPlotResult {
  std::vector<model::Point> raw, solution;
  RoverSummary summary;
  std::vector<std::string> messages;  // warnings for the event log
};

struct RoverPoints {
  std::vector<model::Point> raw, solution;
  bool relative = false;
};

// The two layers' points with their times in Unix seconds: solution times from the records'
// epochs (GPS time turned into UTC when `timeDomain` is "GPST"); raw times from their UTC, or,
// for raw files that know only the time of day, placed on the solution's day (relative seconds
// from the first raw point without a solution).
RoverPoints roverPlotPoints(std::span<const ppk::positionRow> raw,
                            std::span<const ppk::positionRow> solution,
                            const std::string& timeDomain);

// Loads the rover file and its newest solution; failures become messages, never errors.
RoverPlotResult loadRoverPlot(const tervik::Context& ctx, const std::string& rover);

class RoverPlot {
 public:
  explicit RoverPlot(WindowState& s) : s_(s) {}

  // The rover file shown; empty while the plot shows live data.
  const std::string& path() const { return path_; }
  bool shown() const { return !path_.empty(); }
  bool loading() const { return load_.Running(); }
  bool hasSolution() const { return !summary_.solutionFile.empty(); }
  const RoverSummary& summary() const { return summary_; }
  bool rawHidden(const std::string& path) const;

  // Shows `path` and loads it in the background; nothing for the file being recorded
  // (`activeRecording`) or, unless `reload`, for the file already shown. A reload of the shown
  // file keeps the view.
  void select(const std::string& path, bool reload, const std::string& activeRecording);
  // A click on the rover item: another file is selected; the shown one hides the summary and is
  // fitted.
  void focus(const std::string& path, const std::string& activeRecording);
  // Back to live data: the load is cancelled, the live points return to the plot, the view is
  // fitted. The raw layers hidden stay hidden.
  void close();
  // Cancels a running load and waits for it; the file stays shown as far as it was.
  void cancelLoad() { load_.Cancel(); }
  // Each tick: takes a finished load, logs its messages and shows it.
  void poll();
  // Hides or shows the raw layer of `path`.
  void toggleRaw(const std::string& path);

  // A click without drag at (x, y) in the client area (layout units): the summary of the layer
  // under it, or no summary.
  void showSummaryAt(double x, double y);
  bool summaryShown() const { return summaryLayer_ > 0; }
  void hideSummary() { summaryLayer_ = 0; }
  // The summary box's text; empty while hidden.
  std::string summaryText() const;

  RoverHitIndex& hits() { return hits_; }

 private:
  void apply(bool resetView);
  // Hides the summary when its layer has no points shown.
  void updateSummary();
  void reset();

  WindowState& s_;
  std::string path_;
  std::map<std::string, bool> hideRaw_;
  tervik::BackgroundTask<RoverPlotResult> load_;
  std::vector<model::Point> raw_, solution_;
  RoverSummary summary_;
  int summaryLayer_ = 0;  // 0 hidden, 1 NMEA, 2 PPK
  bool keepView_ = false;  // the running load is a reload of the file shown
  RoverHitIndex hits_;
};

}  // namespace korvex::ui
