/*
 * Runs a raw-file import as a background task and reports its start and outcome to the application
 * log. The constructor logs the file name and starts the task. Poll returns nothing while the task
 * runs, then returns the result once with a log entry. isRecordingFile lets callers hold back an
 * import of the recording still being written or of its correction log.
 */
#include "internal/ppk/raw_import.h"

#include <filesystem>

#include "internal/applog/with_error.h"
#include "internal/ppk/project_files.h"
#include "internal/ppk/projects.h"
#include "tervik/base/os_file.h"

namespace korvex::ppk {
namespace {

namespace fs = std::filesystem;

}  // namespace

bool isRecordingFile(const std::string& path, const std::string& activeRecording) {
  if (activeRecording.empty()) return false;
  // The correction log name comes from the device file. "COM3_x.log" becomes
  // "COM3_x.correction.log", and a name without ".log" simply gets the suffix appended.
  std::string correction = activeRecording;
  if (hasSuffixFold(correction, ".log")) correction.resize(correction.size() - 4);
  correction += ".correction.log";
  for (const std::string& file : {activeRecording, correction}) {
    if (equalFold(path, file) || tervik::SameFilePath(path, file)) return true;
  }
  return false;
}

RawImport::RawImport(applog::Log& log, std::string root, std::string path)
    : log_(log), root_(std::move(root)) {
  log_.Record(applog::ModulePPK, applog::Level::Info,
              "Importing Rover raw data: " + fs::path(path).filename().string());
  task_->Start(
      [root = root_, path = std::move(path)](const tervik::Context& ctx) {
        auto imported = importRawProjectFile(ctx, root, path);
        if (!imported) return rawImportResult{{}, imported.error()};
        return rawImportResult{*imported, {}};
      });
}

std::optional<rawImportResult> RawImport::Poll() {
  auto result = task_->Poll();
  if (!result) return std::nullopt;
  if (result->err) {
    log_.Record(applog::ModulePPK, applog::Level::Error,
                applog::WithError("Import Rover failed", result->err));
  } else {
    log_.Record(applog::ModulePPK, applog::Level::Info,
                "Imported Rover: " + fs::path(result->path).lexically_relative(root_).string());
  }
  return result;
}

}  // namespace korvex::ppk
