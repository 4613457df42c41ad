// The command lines the RTKLIB tools are started with, and the solver configuration. Each tool
// runs in a private work folder that holds every input under a fixed name, so no path from
// outside ever reaches a command line.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tervik/base/context.h"
#include "tervik/base/error.h"
#include "tervik/base/time.h"
#include "tervik/process/process.h"

namespace korvex::ppk {

// convbin: RTCM 3 "input.rtcm3" to RINEX 3.04 "output.obs" and "output.nav"; with `start`, the
// approximate start time (UTC) that places the recording's week.
std::vector<std::string> convbinArguments(const std::optional<tervik::Time>& start);

// rnx2rtkp: combined kinematic solution of "rover.obs" against "base.obs" with
// "broadcast-1.nav" ... "broadcast-<n>.nav" into "output.pos", configured by "ppk.conf"; with
// `basePosition` (ECEF X, Y, Z as written in the base header) as the base position.
std::vector<std::string> rnx2rtkpArguments(
    const std::optional<std::array<std::string, 3>>& basePosition, std::size_t navigationFiles);

// The 16 lines of "ppk.conf", each ended by a line feed.
std::string_view ppkConfiguration();

// Runs convbin (at `tool`) in `work`. "cannot convert with <tool name>: <cause>" on failure.
tervik::Error runConvbin(const tervik::Context& ctx, const std::string& tool,
                         const std::string& work, const std::optional<tervik::Time>& start);

// Runs rnx2rtkp (at `tool`) in `work`, its standard error going to `progress` (discarded when
// there is none). "rnx2rtkp failed: <cause>" on failure.
tervik::Error runRnx2rtkp(const tervik::Context& ctx, const std::string& tool,
                          const std::string& work,
                          const std::optional<std::array<std::string, 3>>& basePosition,
                          std::size_t navigationFiles, const tervik::OutputSink& progress);

}  // namespace korvex::ppk
