// Importing a rover raw file while the window goes on: the import runs on its own task, its
// start and end are written to the event log (module "PPK"), and the window's tick collects the
// one result. The window keeps a RawImport exactly while an import runs.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "internal/applog/log.h"
#include "tervik/base/background_task.h"
#include "tervik/base/error.h"

namespace korvex::ppk {

struct rawImportResult {
  std::string path;  // the imported file in its project
  tervik::Error err;
};

// Whether importing `path` must wait until the recording whose device file is
// `activeRecording` (empty: none) has stopped: `path` names its device file or its correction
// log (compared ignoring case), or the same file under another name.
bool isRecordingFile(const std::string& path, const std::string& activeRecording);

class RawImport {
 public:
  // Logs "Importing Rover raw data: <file name>" and starts importRawProjectFile(root, path).
  RawImport(applog::Log& log, std::string root, std::string path);

  // The result, once, after the import has ended; logs "Imported Rover: <path below the root>"
  // or "Import Rover failed" with the cause. The window then refreshes its project tree.
  std::optional<rawImportResult> Poll();

 private:
  applog::Log& log_;
  std::string root_;
  std::unique_ptr<tervik::BackgroundTask<rawImportResult>> task_ =
      std::make_unique<tervik::BackgroundTask<rawImportResult>>();
};

}  // namespace korvex::ppk
