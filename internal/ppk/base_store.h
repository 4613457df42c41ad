// The base files stored per rover: {project}/base/{rover file name}/{role name}/ holds one
// input-{random} folder per imported file and the text file "current" naming the selected one as
// "input-{random}\{file name}" (no line end). Earlier imports stay; only "current" changes.
#pragma once

#include <array>
#include <string>

#include "tervik/base/context.h"
#include "tervik/base/error.h"

namespace korvex::ppk {

// {project}/base/{rover file name}/{role name} for role 0 or 1, the project being the folder
// above the rover's raw folder.
std::string roverBaseDirectory(const std::string& rover, int role);

// Imports `source` (and its .tag sidecar) as the rover's base observation or navigation file,
// whichever ppkInputRole says it is, and selects it; the role. A name with a backslash or a
// control character is refused ("select a file whose name has no backslash or control
// characters"). On failure nothing new is selected and no staging folder is left.
tervik::Result<int> archiveRoverBase(const tervik::Context& ctx, const std::string& rover,
                                     const std::string& source);

// The inputs of the rover's solve: the selected base observation and navigation files (empty
// when none is selected) and the rover itself. A selection that is not a plain relative path
// staying inside its role folder is refused with the diagnostic "invalid <role name> selection".
tervik::Result<std::array<std::string, 3>> roverPPKInputs(const std::string& rover);

}  // namespace korvex::ppk
