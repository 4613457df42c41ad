/*
 * Runs the sidebar's PPK work from the window thread. Background reads of the project list become
 * a tree through projectTree. At most one raw import and one PPK job run at a time, next to a help
 * computation and a tool download. The start calls create the task objects. poll, called each
 * tick, collects their results, mirrors job and download progress into status-bar tasks, reloads
 * the plot and reruns the help after an import or job, and starts a new read when the recording or
 * demo state differs from the last tree's. cancelAll stops the download, cancels reads and help,
 * and drops the job and import.
 */
#include "internal/ui/sidebar/ppk_flow.h"

#include <cctype>
#include <filesystem>

#include "internal/applog/with_error.h"
#include "internal/ppk/process_rover.h"
#include "internal/ppk/rtklib_install.h"
#include "internal/ppk/solution_csv.h"
#include "internal/ui/sidebar/rover_help.h"
#include "tervik/base/os_file.h"

namespace korvex::ui {
namespace {

// Only the last path component, for the job messages; a path ending in a separator gives an empty
// name.
std::string fileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

}  // namespace

std::vector<ProjectTreeDay> projectTree(const std::vector<ppk::rawProject>& projects,
                                        const std::string& root, const std::string& activeRecording,
                                        bool demo, const tervik::Time& today) {
  std::vector<ProjectTreeDay> out;
  // Sample days appear only when there are no projects and demo is on. With projects the demo flag
  // is ignored, and with neither the tree is empty.
  if (projects.empty() && demo) {
    for (int back = 0; back < 3; ++back) {
      // Steps back whole 24-hour spans in nanoseconds: back 2 is 2 * 86400 * 1000000000 =
      // 172800000000000 ns before today, and the LL suffix keeps the product in 64 bits.
      const tervik::Time day = tervik::Time::FromUnixNano(today.UnixNano() - back * 86400LL * 1000000000LL);
      // Date as yyMMdd, for example 240105, with one sample label and an empty rover path that the
      // sidebar treats as a non-rover item.
      out.push_back({tervik::FormatStrftime(day, "%y%m%d", false), {"tuko.raw"}, {""}});
    }
    return out;
  }
  for (const ppk::rawProject& p : projects) {
    ProjectTreeDay day{p.date, {}, {}};
    for (const std::string& file : p.files) {
      // Path is root/date/raw/file, for example /p/240105/raw/b.obs. The recording is matched by
      // plain string equality, so another spelling of the same file is not marked.
      const std::string path = (std::filesystem::path(root) / p.date / "raw" / file).string();
      // labels and rovers get one push each per file, so they stay index-aligned; setProjectTree
      // relies on that.
      day.labels.push_back(path == activeRecording ? file + " [Recording]" : file);
      day.rovers.push_back(path);
    }
    out.push_back(std::move(day));
  }
  return out;
}

std::optional<std::string> csvTargetRefusal(const std::string& target,
                                            std::span<const std::string> inUse) {
  // extension() keeps the dot and only the last suffix: "a.tar.CSV" gives ".CSV", and "out" gives
  // an empty extension, which is refused.
  std::string ext = std::filesystem::path(target).extension().string();
  // The cast to unsigned char keeps tolower defined for bytes above 127.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".csv") return "Use the .csv file extension.";
  for (const std::string& f : inUse) {
    // Checked only after the extension passes, so a wrong extension is reported first even for a
    // file in use.
    if (tervik::SameFilePath(target, f)) return "Choose a file that is not being recorded or replayed.";
  }
  return std::nullopt;
}

void PPKFlow::refreshProjects() {
  // Captures the root by value, so a later change to s_.projectRoot does not affect a read in
  // flight; the result arrives through listing_.Poll in poll.
  listing_.Start([root = s_.projectRoot](const tervik::Context&) { return ppk::readRawProjects(root); });
}

std::optional<std::vector<ProjectTreeDay>> PPKFlow::takeTree() {
  // Moving out of an optional leaves it engaged with a moved-from vector, so the reset is what
  // makes the next call return nullopt.
  std::optional<std::vector<ProjectTreeDay>> out = std::move(tree_);
  tree_.reset();
  return out;
}

void PPKFlow::startRawImport(const std::string& path, const std::string& activeRecording) {
  // A second import while one runs is dropped without a message.
  if (import_) return;
  if (ppk::isRecordingFile(path, activeRecording)) {
    s_.eventLog.Record(applog::ModulePPK, applog::Level::Warn, "Stop recording before importing this file.");
    return;
  }
  import_ = std::make_unique<ppk::RawImport>(s_.eventLog, s_.projectRoot, path);
}

// reload names the rover to reload into the plot when the job ends; empty means no reload. A
// request while a job runs is dropped silently.
void PPKFlow::startJob(std::string message, std::string reload, ppk::ppkWork work) {
  if (job_) return;
  job_ = std::make_unique<ppk::PPKJob>(s_.eventLog, std::move(message), std::move(reload), std::move(work));
}

void PPKFlow::importBase(const std::string& rover, const std::string& file) {
  // The lambdas copy the strings because the work runs on the job's own task after this call has
  // returned.
  startJob("Importing Base file for " + fileName(rover) + ": " + fileName(file), "",
           [rover, file](const tervik::Context& ctx, const ppk::Report& report, ppk::Progress&) {
             return ppk::importRoverBase(ctx, rover, file, report);
           });
}

void PPKFlow::process(const std::string& rover, const std::string& toolDir) {
  // Only processing passes the rover as reload, so only its result can refresh the plot.
  startJob("Checking PPK inputs for " + fileName(rover), rover,
           [rover, toolDir](const tervik::Context& ctx, const ppk::Report& report, ppk::Progress& progress) {
             return ppk::processRoverPPK(ctx, toolDir, rover, report, progress);
           });
}

void PPKFlow::exportCSV(const std::string& solution, const std::string& target) {
  startJob("Exporting PPK CSV: " + fileName(target), "",
           [solution, target](const tervik::Context& ctx, const ppk::Report& report, ppk::Progress&) {
             return ppk::exportRoverSolutionCSV(ctx, solution, target, report);
           });
}

void PPKFlow::selectRover(const std::string& rover) {
  // Selecting the same non-empty rover again keeps the help already shown or being computed. An
  // empty rover always passes, clearing the help and cancelling the computation. recomputeHelp
  // clears helpFor_ first to get past this check.
  if (rover == helpFor_ && !rover.empty()) return;
  helpFor_ = rover;
  roverHelp_.clear();
  if (rover.empty()) {
    help_.Cancel();
    return;
  }
  // The text reaches roverHelp_ through help_.Poll in poll; until then the help is empty.
  help_.Start([rover](const tervik::Context&) { return roverHelpText(rover); });
}

void PPKFlow::recomputeHelp() {
  const std::string rover = helpFor_;
  helpFor_.clear();
  selectRover(rover);
}

void PPKFlow::startCoreCheck(const std::string& toolDir, const std::string& url,
                             const std::string& digest) {
  // A second call is ignored while the stop function is set; cancelAll clears it.
  if (stopCore_) return;
  stopCore_ = ppk::startPPKCoreDownload(s_.eventLog, coreProgress_, toolDir, url, digest);
}

void PPKFlow::mirror(const ppk::Progress& from, std::optional<ProgressTask>& to) {
  const ppk::Progress::View v = from.Snapshot();
  // Nothing is shown until the work reports it has begun. The status-bar task is created on the
  // first begun snapshot, updated on every later call, and finished with the reported success once
  // ended.
  if (!v.begun) return;
  if (!to) to = s_.progress.begin({v.current, v.total});
  to->update(v.current, v.total);
  if (v.ended) to->finish(v.success);
}

void PPKFlow::poll(const std::string& activeRecording) {
  if (auto listed = listing_.Poll()) {
    if (*listed) {
      // The tree is built for this moment's recording and demo state, and both are remembered so
      // the check below does not read again.
      tree_ = projectTree(**listed, s_.projectRoot, activeRecording, s_.plots.demo, tervik::Time::Now());
      treeHasRovers_ = false;
      for (const ProjectTreeDay& day : *tree_) {
        // Any non-empty path counts; demo samples have empty paths, so a demo-only tree gives
        // false.
        for (const std::string& r : day.rovers) treeHasRovers_ = treeHasRovers_ || !r.empty();
      }
      recordingShown_ = activeRecording;
      demoShown_ = s_.plots.demo;
    } else {
      // tree_ is left untouched, so takeTree keeps returning nothing and the shown tree stays.
      s_.eventLog.Record(applog::ModulePPK, applog::Level::Error,
                         applog::WithError("Read projects failed", listed->error()));
    }
  }
  // A recording that starts or ends, and demo data, change the tree.
  if (!listing_.Running() && (recordingShown_ != activeRecording || demoShown_ != s_.plots.demo)) {
    // Remembered before the read starts, so each change asks for one refresh only.
    recordingShown_ = activeRecording;
    demoShown_ = s_.plots.demo;
    refreshProjects();
  }

  if (import_) {
    if (auto result = import_->Poll()) {
      // Dropped first, so importRunning is false for the rest of the tick.
      import_.reset();
      if (!result->err) {
        refreshProjects();
        // In PPK mode the plot selects result->path right after a successful import.
        if (s_.ppkMode) rover_.select(result->path, true, activeRecording);
      }
      // The help is rerun after failures too.
      recomputeHelp();
    }
  }

  if (job_) {
    // Mirrored before Poll for live progress, and again after it so the final snapshot reaches the
    // status bar before the task is dropped.
    mirror(job_->progress(), jobProgress_);
    if (auto reload = job_->Poll()) {
      mirror(job_->progress(), jobProgress_);
      if (jobProgress_) jobProgress_->finish(false);
      jobProgress_.reset();
      job_.reset();
      // Reloads only when the job named a rover that is still the plot's rover; switching rovers
      // during processing skips the reload.
      if (!reload->empty() && *reload == rover_.path()) rover_.select(*reload, true, activeRecording);
      // The job may have changed what the rover needs next.
      recomputeHelp();
    }
  }

  // A finished help text replaces the current one, and the next selection clears it again.
  if (auto text = help_.Poll()) roverHelp_ = std::move(*text);
  rover_.poll();
  // Download progress is mirrored every tick, whether or not a job runs.
  mirror(coreProgress_, coreTask_);
}

void PPKFlow::cancelAll() {
  if (stopCore_) {
    stopCore_();
    stopCore_ = nullptr;
  }
  listing_.Cancel();
  help_.Cancel();
  rover_.cancelLoad();
  if (job_) {
    // Cancelled before the reset, whose destruction waits for the job.
    job_->Cancel();
    job_.reset();  // waits for the job
  }
  if (jobProgress_) jobProgress_->end();
  jobProgress_.reset();
  import_.reset();
  if (coreTask_) coreTask_->end();
  coreTask_.reset();
}

}  // namespace korvex::ui
