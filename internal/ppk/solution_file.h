// Solution files: rnx2rtkp's output checked record by record and rewritten so that it names its
// rover and base, and the newest solution of a rover found again later.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "tervik/base/context.h"
#include "tervik/base/error.h"

namespace korvex::ppk {

// How many solution records a file holds, by quality.
struct solutionCounts {
  int total = 0;
  int fixed = 0;     // quality 1
  int floating = 0;  // quality 2
};

// Writes `source` (rnx2rtkp's output) to the new file `target` (0600): first "% rover raw: "
// + `roverRawName` and "% base source: " + `baseSource`, then every line of the source, all
// ended by CR LF, with the input names of "% inp file  : " lines replaced by their `aliases`.
// Every solution record must pass ppkPositionQuality. Diagnostics: "rnx2rtkp did not produce a
// position file", "rnx2rtkp returned no solution epochs; check for overlapping observations and
// matching navigation".
tervik::Result<solutionCounts> validatePPKPosition(
    const tervik::Context& ctx, const std::string& source, const std::string& target,
    const std::map<std::string, std::string>& aliases, std::string_view baseSource,
    std::string_view roverRawName);

// The quality (1-7) of a solution record: at least 7 fields, a yyyy/mm/dd hh:mm:ss time, three
// finite decimal coordinates, the quality and a satellite count of at least 1. Otherwise the
// diagnostic "rnx2rtkp produced an invalid position record".
tervik::Result<int> ppkPositionQuality(std::string_view line);

// The newest solution of the rover raw file `rover` in its project's solutions folder:
// rov_{name}.pos or rov_{name}-NN.pos whose "% rover raw: " line names the rover (or, for
// solutions without that line, whose name can only belong to this rover); empty when there is
// none.
tervik::Result<std::string> latestRoverSolution(const std::string& rover);

}  // namespace korvex::ppk
