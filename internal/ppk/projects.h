// The project store: one folder per calendar day below the project root, holding the rover raw
// files ({yyMMdd}/raw), the base files stored per rover ({yyMMdd}/base), the prepared RINEX files
// ({yyMMdd}/rinex) and the solutions ({yyMMdd}/solutions). This file owns the day a file belongs
// to, the import of a raw file into its day, and the list of projects the window shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tervik/base/context.h"
#include "tervik/base/error.h"

namespace korvex::ppk {

struct rawProject {
  std::string date;                // yyMMdd
  std::vector<std::string> files;  // names in the project's raw folder, in name order
};

// The project day of a file: the first run of 6, 10 or 12 digits in `fileName` (extension
// dropped) that starts with a valid date yyMMdd (years 1969-2068), else the local date of the
// creation time of the file at `path`. Errors: the look-up's, or "file creation time
// unavailable".
tervik::Result<std::string> rawProjectDate(std::string_view fileName, const std::string& path);

// Copies the raw file `path` (and its .tag sidecar) into {root}/{date}/raw through a staging
// folder and returns the new path. Refusals: "select a regular file", "select the recording, not
// its .tag sidecar", "select a file whose name has no backslash or control characters", and
// "a file named <name> already exists in project <date>" (the existing file stays as it was).
// Cancelling `ctx` stops the copy. On every failure the project is left as it was: nothing
// published, the staging folder removed, the source untouched.
tervik::Result<std::string> importRawProjectFile(const tervik::Context& ctx,
                                                 const std::string& root, const std::string& path);

// The projects below `root`, newest date first, each with its rover files: regular files of the
// raw folder except .tag sidecars, correction logs of recordings and RINEX navigation files. A
// missing root is no project; projects without a raw folder or without files are left out.
tervik::Result<std::vector<rawProject>> readRawProjects(const std::string& root);

// Whether `name` is the correction log of a recording: {anything}_{12 digits}_{9 digits}
// ".correction.log".
bool recordingCorrectionName(std::string_view name);

// Whether `yyMMdd` (six digits) is a calendar date, the year read as 1969-2068.
bool validProjectDate(std::string_view yyMMdd);

// Creates `path` and its missing parents with permissions 0755 ("mkdir <path>: <reason>").
tervik::Error makeFolders(const std::string& path);

}  // namespace korvex::ppk
