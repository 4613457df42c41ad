// A rover's PPK solution as a small CSV file for other tools: one row per solution record with
// latitude, longitude, height, satellite count, a status word and a UTC time stamp.
#pragma once

#include <string>

#include "internal/ppk/position_rows.h"
#include "internal/ppk/progress.h"
#include "tervik/base/context.h"
#include "tervik/base/error.h"
#include "tervik/base/io.h"

namespace korvex::ppk {

// Writes the rows of a loaded solution to `out`: "# remark:", the reference position (or
// "# reference pos: unavailable"), the header "# pt,lat,lon,h,ns,status,timestamp (UTC)" and one
// row per record, each line ended by LF. GPST time stamps are converted to UTC. Returns the rows
// written. Diagnostics: "PPK position has no UTC timestamp", "PPK result has no position records";
// a cancelled `ctx` stops before the next record with its error.
tervik::Result<int> writeRoverSolutionCSV(const tervik::Context& ctx, tervik::Writer& out,
                                          const positionRows& solution);

// The export job's body: loads the solution file `solution` and writes it as CSV to `target`
// through a temporary file in the target's folder, then reports "Exported <n> PPK points: <file
// name>". Diagnostics: "Read PPK result for CSV export failed" and "Write PPK CSV failed", each
// with the cause. A failure leaves `target` as it was.
tervik::Error exportRoverSolutionCSV(const tervik::Context& ctx, const std::string& solution,
                                     const std::string& target, const Report& report);

}  // namespace korvex::ppk
