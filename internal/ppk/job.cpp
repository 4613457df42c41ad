/*
 * Runs one PPK job body on a background task and turns its outcome into a single closing log line
 * and a result for Poll.
 */
#include "internal/ppk/job.h"

#include "internal/applog/with_error.h"
#include "internal/ppk/diagnostic.h"
#include "internal/ppk/process_rover.h"

namespace korvex::ppk {

PPKJob::PPKJob(applog::Log& log, std::string message, std::string reload, ppkWork work)
    : progress_(std::make_shared<Progress>()) {
  log.Record(applog::ModulePPK, applog::Level::Info, message);
  // The log is captured by reference, so it must outlive the task.
  task_->Start(
      [&log, progress = progress_, reload = std::move(reload),
       work = std::move(work)](const tervik::Context& ctx) -> std::string {
        const Report report = [&log](std::string_view line) {
          log.Record(applog::ModulePPK, applog::Level::Info, line);
        };
        const tervik::Error err = work(ctx, report, *progress);
        // Cancellation is checked first, so an error returned because of it is logged only as a
        // cancel.
        if (ctx.Err()) {
          log.Record(applog::ModulePPK, applog::Level::Info, "PPK job canceled.");
        } else if (err == errPPKBaseRequired) {
          log.Record(applog::ModulePPK, applog::Level::Warn, err.Text());
        } else if (auto text = ppkDiagnosticText(err)) {
          log.Record(applog::ModulePPK, applog::Level::Error, *text);
        } else if (err) {
          log.Record(
              applog::ModulePPK, applog::Level::Error,
              applog::WithError(
                  reload.empty() ? "Import Base file failed" : "PPK processing failed", err));
        } else {
          // Only success yields the reload path; every failure yields an empty string.
          return reload;
        }
        return {};
      });
}

std::optional<std::string> PPKJob::Poll() { return task_->Poll(); }

}  // namespace korvex::ppk
