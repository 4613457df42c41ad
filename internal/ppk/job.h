// PPK jobs as the window runs them: one at a time, on a task of their own, with their account
// in the event log (module "PPK") and their end collected by the window's periodic tick. The
// window keeps a PPKJob exactly while a job runs; destroying it cancels the job and waits.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "internal/applog/log.h"
#include "internal/ppk/progress.h"
#include "tervik/base/background_task.h"
#include "tervik/base/context.h"
#include "tervik/base/error.h"

namespace korvex::ppk {

// A job's body: importRoverBase, processRoverPPK or an export, bound to its arguments.
using ppkWork = std::function<tervik::Error(const tervik::Context&, const Report&, Progress&)>;

class PPKJob {
 public:
  // Logs `message` and starts `work`. `reload` is the rover to show again after success (empty
  // for none); it also picks the label of unexpected failures: "PPK processing failed" with a
  // rover, "Import Base file failed" without. The end is logged as: "PPK job canceled." (INFO)
  // when cancelled; errPPKBaseRequired's text (WARN); a diagnostic's text alone (ERROR); or the
  // label with the cause summarised (ERROR).
  PPKJob(applog::Log& log, std::string message, std::string reload, ppkWork work);

  // Stops the running tool and the job; the end still comes through Poll.
  void Cancel() const { task_->Stop(); }
  // The job's progress, for the status bar.
  const Progress& progress() const { return *progress_; }

  // Once, after the job has ended: the rover to reload (empty when there is none or the job did
  // not succeed). Nothing while the job runs.
  std::optional<std::string> Poll();

 private:
  std::shared_ptr<Progress> progress_;
  std::unique_ptr<tervik::BackgroundTask<std::string>> task_ =
      std::make_unique<tervik::BackgroundTask<std::string>>();
};

}  // namespace korvex::ppk
