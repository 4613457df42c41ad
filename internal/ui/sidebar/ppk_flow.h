// The PPK work of the window without any widget: the project list the tree shows (read in the
// background), raw imports, the PPK jobs the rover menu starts (base import, processing, CSV
// export) with their progress in the status bar, the help line's file-reading part, and the
// RTKLIB tool check at start-up. The window forwards the tree's selection and menu choices here
// and rebuilds the tree from takeTree().
//
// Window thread only; the work runs on tasks of its own. Destroying the flow cancels every task
// and waits for it (the solver's process group is killed, staging folders are removed).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "internal/ppk/job.h"
#include "internal/ppk/projects.h"
#include "internal/ppk/raw_import.h"
#include "internal/ui/app/window_state.h"
#include "internal/ui/plots/rover_plot.h"
#include "tervik/base/background_task.h"

namespace korvex::ui {

// One date of the project tree.
struct ProjectTreeDay {
  std::string date;                 // yyMMdd
  std::vector<std::string> labels;  // file names; the recording in progress with " [Recording]"
  std::vector<std::string> rovers;  // the full path behind each label; empty for sample entries
  friend bool operator==(const ProjectTreeDay&, const ProjectTreeDay&) = default;
};

// The tree for `projects` below `root`: with `demo` and no project, three sample dates (today and
// the two days before, local time, given as `today` and back) with the entry "tuko.raw" each.
std::vector<ProjectTreeDay> projectTree(const std::vector<ppk::rawProject>& projects,
                                        const std::string& root, const std::string& activeRecording,
                                        bool demo, const tervik::Time& today);

// Why `target` cannot take a CSV export: "Use the .csv file extension." for another extension,
// or, for a file being recorded or replayed (`inUse`, compared by path and by device and inode),
// "Choose a file that is not being recorded or replayed.".
std::optional<std::string> csvTargetRefusal(const std::string& target,
                                            std::span<const std::string> inUse);

class PPKFlow {
 public:
  PPKFlow(WindowState& s, RoverPlot& rover) : s_(s), rover_(rover) {}
  ~PPKFlow() { cancelAll(); }

  // Starts reading the project list (again, when a read runs).
  void refreshProjects();
  // The tree to show, once after a read has finished; a failed read is logged ("Read projects
  // failed") and keeps the tree as it is.
  std::optional<std::vector<ProjectTreeDay>> takeTree();
  bool treeHasRovers() const { return treeHasRovers_; }

  bool importRunning() const { return import_ != nullptr; }
  // Imports `path` into its project; refused with a warning while it is the recording in progress
  // (`activeRecording`) or its correction log, ignored while an import runs.
  void startRawImport(const std::string& path, const std::string& activeRecording);

  bool jobRunning() const { return job_ != nullptr; }
  // The rover menu's jobs; each is ignored while a job runs.
  void importBase(const std::string& rover, const std::string& file);
  void process(const std::string& rover, const std::string& toolDir);
  void exportCSV(const std::string& solution, const std::string& target);

  // The selected tree item's rover file changed (empty for none): its help is computed anew in
  // the background.
  void selectRover(const std::string& rover);
  // The help of the selected rover, once computed (empty until then).
  const std::string& roverHelp() const { return roverHelp_; }

  // Checks the RTKLIB tools in `toolDir` and installs missing ones where the platform downloads
  // them, once, in the background.
  void startCoreCheck(const std::string& toolDir, const std::string& url, const std::string& digest);

  // Each tick: finished reads, imports, jobs and help; the progress of the job and the tool
  // check; a new tree when the recording or demo state changed.
  void poll(const std::string& activeRecording);

  // Cancels every task and waits for it.
  void cancelAll();

 private:
  void startJob(std::string message, std::string reload, ppk::ppkWork work);
  void mirror(const ppk::Progress& from, std::optional<ProgressTask>& to);
  // The selected rover's help, read again after an import or a job.
  void recomputeHelp();

  WindowState& s_;
  RoverPlot& rover_;

  tervik::BackgroundTask<tervik::Result<std::vector<ppk::rawProject>>> listing_;
  std::optional<std::vector<ProjectTreeDay>> tree_;
  std::string recordingShown_;  // the recording the last tree was made for
  bool demoShown_ = false;
  bool treeHasRovers_ = false;

  std::unique_ptr<ppk::RawImport> import_;
  std::unique_ptr<ppk::PPKJob> job_;
  std::optional<ProgressTask> jobProgress_;

  std::string helpFor_;
  std::string roverHelp_;
  tervik::BackgroundTask<std::string> help_;

  ppk::Progress coreProgress_;
  std::optional<ProgressTask> coreTask_;
  std::function<void()> stopCore_;
};

}  // namespace korvex::ui
