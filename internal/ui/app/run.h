// The whole life of the windowed program: configuration, the main window and its message loop,
// the orderly shutdown and the verification report.
#pragma once

#include "internal/ui/app/options.h"
#include "tervik/base/error.h"

namespace korvex::ui {

// Runs the window until it closes. Errors: the configuration failure (also shown in a message
// box), "locate projects directory: ...", a failure to write the -report file, or the last
// drawing failure of the run.
tervik::Error Run(const Options& options);

}  // namespace korvex::ui
