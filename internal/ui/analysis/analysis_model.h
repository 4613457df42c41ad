// The offline analysis window without widgets: the loaded files (up to 32), the choice of file,
// position stream, signal, reference and filters as the controls hold them, the statistics of the
// selected interval and the report beside the charts, the cursor and interval selection, the
// exports and saved sessions. The window (analysis_window.h) copies its controls into `fields`,
// calls a command and shows what the model then holds.
//
// Window thread only.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/analysis/convergence.h"
#include "internal/analysis/options.h"
#include "internal/analysis/saved_session.h"
#include "internal/analysis/statistics.h"
#include "internal/analysis/summary.h"
#include "internal/analysis/trajectory.h"
#include "internal/graphics/geometry.h"
#include "internal/source/dataset.h"
#include "internal/ui/analysis/dataset_series.h"
#include "tervik/base/duration.h"
#include "tervik/base/error.h"

namespace korvex::ui {

inline constexpr std::size_t kMaxAnalysisFiles = 32;

enum class ChartMode { Linked = 0, Histogram = 1, Elevation = 2, Compare = 3 };

// The texts and choices of the window's controls.
struct AnalysisFields {
  std::string startDate;     // "UTC start date (optional)"
  bool ellipsoidal = false;  // ".pos ellipsoidal H"
  int source = -1;           // position stream, index into sources(); -1: none
  int signal = -1;           // signal key, index into signalKeys(); -1: none
  int reference = 0;         // AvePos, StartPos, EndPos, known truth; -1: none
  int quality = 0;           // All, RTK Fixed, RTK Float, DGPS / SBAS, PPP, Single
  std::string lat = "0", lon = "0", height = "0";
  std::string from = "0", to = "0", gap = "2";
  std::string hLimit = "0", vLimit = "0";
  std::string replayTime = "0";
  int chartMode = 0;
};

// Where the main window's replay should go when the analysis window has closed.
struct ReplayJump {
  std::string path;
  tervik::Duration at{};
  std::string talker;  // two letters, or empty
};

// A file of the compare chart: its name and its statistics.
struct CompareSeries {
  std::string name;
  analysis::Result result;
};

class AnalysisModel {
 public:
  AnalysisFields fields;

  // The options for loading the next file, or the refusal: "up to 32 files per analysis
  // session", "UTC date: use YYYY-MM-DD or leave empty".
  tervik::Result<source::DatasetOptions> loadOptions() const;
  // A loaded file: appended and selected.
  void addDataset(std::shared_ptr<const source::Dataset> data);
  // A restored session with its files.
  void restore(std::vector<std::shared_ptr<const source::Dataset>> files,
               const analysis::SavedSession& session);

  // Chooses loaded file `index`: its streams and signals, the interval reset to the whole file.
  void selectData(int index);
  // Recomputes the statistics from the fields; false when nothing could be shown or a trajectory
  // comparison failed.
  bool update();
  // The settings as the numeric fields and choices hold them, validated. Errors: "enter a number
  // in every analysis field", "select a reference", the options' validation.
  tervik::Result<analysis::Options> readOptions() const;

  // A message (an error or "Saved: ...") replacing the report until the next update.
  void show(const std::string& message) { message_ = message; }

  // The report's lines, or the message shown instead.
  std::vector<std::string> reportLines() const;
  const std::string& message() const { return message_; }

  // A press in the charts at (x, y) layout units: moves the cursor in the time-chart modes; with
  // `shift` starts an interval selection. True when something changed.
  bool press(double x, double y, bool shift);
  // The end of an interval selection at x: From and To become the interval, then update.
  bool release(double x);
  bool dragging() const { return drag_; }
  void cancelDrag() { drag_ = false; }

  // "Seek replay (paused)": nothing for a .pos file; else the replay time must lie inside the
  // file ("seek time must be inside file duration"). The jump when the window should close.
  tervik::Result<std::optional<ReplayJump>> seek();

  // The refusal of an export or session target: a loaded input file ("export cannot overwrite an
  // input recording") or one of `inUse` ("export cannot overwrite a file being recorded or
  // replayed").
  tervik::Error checkExportPath(const std::string& path, const std::vector<std::string>& inUse) const;
  // The exports, written completely or not at all. Errors: "select a file first", "no positions
  // to export", the writers'. The selected positions go out as a map track when the file name
  // ends in .geojson, .kml or .gpx (any case), named after the file; as CSV otherwise.
  tervik::Error exportPositions(const std::string& path) const;
  tervik::Error exportSignals(const std::string& path) const;
  tervik::Error exportSummary(const std::string& path, const analysis::BuildInfo& build) const;
  tervik::Error saveSession(const std::string& path) const;
  // Whether an export can run: a selected file and a successful last update.
  tervik::Error exportReady() const;

  // The analysis summary the "Summary JSON" export writes.
  analysis::Summary summary(const analysis::BuildInfo& build) const;
  analysis::SavedSession session() const;

  // The trajectory and convergence settings; set ones are taken, then the statistics recomputed.
  const analysis::Advanced& advanced() const { return advanced_; }
  void setAdvanced(const analysis::Advanced& advanced) {
    advanced_ = advanced;
    update();
  }

  // What the controls and charts show.
  const std::vector<std::shared_ptr<const source::Dataset>>& datasets() const { return datasets_; }
  const source::Dataset* dataset() const;
  int selected() const { return selected_; }
  std::vector<std::string> fileNames() const;
  const std::vector<std::string>& sources() const { return sources_; }
  const std::vector<std::string>& signalKeys() const { return signalKeys_; }
  // The streams of loaded file `index` (empty outside the list).
  std::vector<std::string> sourcesOf(int index) const;
  const std::string& sourceKey() const { return sourceKey_; }
  const std::string& signalKey() const { return signalKey_; }
  const analysis::Options& options() const { return options_; }
  const std::optional<analysis::Result>& result() const { return result_; }
  double cursor() const { return cursor_; }
  ChartMode chartMode() const;
  // The rectangle of the time charts the painter drew last (layout units), for the mouse.
  void setChart(const graphics::Rect& chart) { chart_ = chart; }
  const graphics::Rect& chart() const { return chart_; }

  // The compare chart's files: every loaded file whose chosen stream has statistics.
  std::vector<CompareSeries> compareSeries() const;

 private:
  double timeAt(double x) const;
  std::string chosenSource(int index) const;
  std::vector<std::string> statisticsLines() const;

  std::vector<std::shared_ptr<const source::Dataset>> datasets_;
  int selected_ = -1;
  std::vector<std::string> sources_, signalKeys_;
  std::map<int, std::string> sourceSelections_;
  analysis::Options options_ = analysis::DefaultOptions();
  analysis::Advanced advanced_ = analysis::DefaultAdvanced();
  std::optional<analysis::Result> result_;
  std::string error_;     // the last computation's error
  bool updated_ = false;  // the last update succeeded
  std::string message_;
  std::string sourceKey_, signalKey_;
  double cursor_ = 0;
  bool drag_ = false;
  double dragStart_ = 0;
  graphics::Rect chart_;
};

// Whether `path` is a .pos file whose header says its heights are ellipsoidal (RTKLIB writes
// "height=WGS84/ellipsoidal" into the column legend): a file named on the command line is then
// loaded as the user would confirm it in the window.
bool posDeclaresEllipsoidal(const std::string& path);

// The text of a number in the shortest form that reads back exactly.
std::string exactNumber(double v);

}  // namespace korvex::ui
