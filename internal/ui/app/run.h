// The whole life of the windowed program: configuration, the main window and its message loop,
// the orderly shutdown and the verification report.
#pragma once

#include <string>

#include "internal/ui/app/options.h"
#include "internal/update/release.h"
#include "tervik/base/error.h"

namespace korvex::ui {

// Runs the window until it closes. `release` is the build's release identity (the About dialog
// checks for updates with it); `updateHandshake` is what an installer handed this process (empty
// when none), confirmed once the first frame is drawn without error. Errors: the configuration
// failure (also shown in a message box), "locate projects directory: ...", a failure to write the
// -report file, or the last drawing failure of the run.
tervik::Error Run(const Options& options, const update::Release& release,
                  const std::string& updateHandshake);

}  // namespace korvex::ui
