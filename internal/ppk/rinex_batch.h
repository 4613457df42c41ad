// Turning the inputs of a PPK job into RINEX files in the project's rinex folder: RINEX inputs
// are copied, RTCM 3 recordings converted with convbin. The whole batch is prepared in a staging
// folder and published with one shared name suffix, so the rinex folder receives all of it or
// nothing, and never loses a file it had.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "tervik/base/context.h"
#include "tervik/base/error.h"

namespace korvex::ppk {

// The output file names for one role; empty when the role has no input.
struct ppkRINEXNames {
  std::string obs, nav;
};

// The published files of one batch, by role (empty where none was produced).
struct ppkRINEXBatch {
  std::array<std::string, 3> observation, navigation;
  int count = 0;  // files published
};

// The role's prefix followed by the input's file name without its extension.
std::string ppkRINEXStem(int role, const std::string& source);

// {stem}.obs and {stem}.nav per role; a base-observation navigation name equal (ignoring case) to
// the base-navigation one becomes {name without .nav}-generated.nav.
std::array<ppkRINEXNames, 3> ppkBatchNames(const std::array<std::string, 3>& sources);

// Puts the RINEX form of `source` into `staging`: a navigation file (role 1) or observation file
// (roles 0, 2) is copied to names.nav / names.obs; an RTCM 3 recording with observations (roles
// 0, 2) is converted. Otherwise the diagnostic "select a RINEX navigation file" (role 1) or
// "select a RINEX observation file or a standard RTCM3 observation recording".
tervik::Error preparePPKInput(const tervik::Context& ctx, const std::string& toolDir,
                              const std::string& staging, int role, const std::string& source,
                              const ppkRINEXNames& names);

// Converts the RTCM 3 recording `source` with convbin in a work folder inside `staging` and moves
// the checked observation file to names.obs and the navigation file, when convbin wrote one, to
// names.nav. The start time passed to convbin comes from the recording's name.
tervik::Error convertPPKRTCM(const tervik::Context& ctx, const std::string& toolDir,
                             const std::string& staging, const std::string& source,
                             const ppkRINEXNames& names);

// Checks convbin's observation file: a RINEX observation header, and epoch lines whose times
// strictly increase. Diagnostics: "convbin returned no observation epochs", "convbin did not
// produce a RINEX observation file", "convbin produced duplicate or out-of-order observation
// epochs".
tervik::Error checkPPKConvertedOBS(const tervik::Context& ctx, const std::string& path);

// Prepares the batch for `sources` (by role; empty = none) into {project}/rinex. A role's failure
// is "<role name>: <cause>"; no file at all is the diagnostic "select at least one PPK input
// file".
tervik::Result<ppkRINEXBatch> preparePPKRINEX(const tervik::Context& ctx,
                                              const std::string& toolDir,
                                              const std::string& project,
                                              const std::array<std::string, 3>& sources);

// Moves every file of `names` from `staging` into `directory` without replacing anything: all
// under their own names, or, when one exists, all with the suffix "-02", "-03", ... "-100" before
// the extension. A failed attempt moves its files back first. The published path of each name.
tervik::Result<std::map<std::string, std::string>> publishPPKFiles(
    const std::string& staging, const std::string& directory,
    const std::vector<std::string>& names);

}  // namespace korvex::ppk
