// The two PPK job bodies the rover menu starts: importing a base file for a rover, and
// processing a rover against its selected base from raw files to a published solution.
#pragma once

#include <string>

#include "internal/ppk/progress.h"
#include "tervik/base/context.h"
#include "tervik/base/error.h"

namespace korvex::ppk {

// "Base observations missing. Click the Rover file and import a Base observation file before
// solving." An ordinary error (the job logs it as a warning), not a diagnostic.
extern const tervik::Error errPPKBaseRequired;

// Imports `source` as the rover's base file (archiveRoverBase) and reports
// "Imported <role name>: <file name>".
tervik::Error importRoverBase(const tervik::Context& ctx, const std::string& rover,
                              const std::string& source, const Report& report);

// Prepares the rover and its selected base files as RINEX, chooses the navigation files and
// solves, reporting each step; the progress runs from 5 % to the solver's end and is finished
// successfully only when the solution was published.
tervik::Error processRoverPPK(const tervik::Context& ctx, const std::string& toolDir,
                              const std::string& rover, const Report& report, Progress& progress);

}  // namespace korvex::ppk
