// The solve itself: rnx2rtkp run in a private work folder on copies of the prepared RINEX files,
// its progress shown while it runs, its output checked and published into the project's
// solutions folder under a name that never replaces an earlier solution.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "internal/ppk/progress.h"
#include "internal/ppk/rinex_batch.h"
#include "tervik/base/context.h"
#include "tervik/base/error.h"

namespace korvex::ppk {

struct ppkSolution {
  std::string path;  // the published solution file
  int total = 0, fixed = 0, floating = 0;
};

// Solves the rover observations of `batch` against its base observations with the `navigation`
// files, for the rover raw file `roverRaw` of `project`. The solution is named after the rover
// observation file (rov_{name}.pos, or with the batch's suffix) and published with "-02", "-03",
// ... when that name exists. Diagnostics: "select both rover and base observations for PPK", the
// missing-tool hint, and those of validatePPKPosition; a failed run is "rnx2rtkp failed: <cause>".
tervik::Result<ppkSolution> solvePPK(const tervik::Context& ctx, const std::string& toolDir,
                                     const std::string& project, const std::string& roverRaw,
                                     Progress& progress, const ppkRINEXBatch& batch,
                                     const std::vector<std::string>& navigation);

// The base position of an observation file's header: the three texts of APPROX POSITION XYZ as
// written, when they are finite decimal numbers and not all zero; nothing otherwise.
tervik::Result<std::optional<std::array<std::string, 3>>> ppkBaseHeaderXYZ(
    const tervik::Context& ctx, const std::string& path);

}  // namespace korvex::ppk
