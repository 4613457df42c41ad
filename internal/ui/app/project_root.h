// Where recordings and PPK projects are kept: the "projects" folder beside the executable when
// that folder is writable (portable use), otherwise <data>/korvex/projects.
#pragma once

#include <string>
#include <string_view>

#include "tervik/base/error.h"

namespace korvex::ui {

// The projects folder for an executable in `exeFolder`. <data> is `xdgDataHome` when it is an
// absolute path, else `home`/.local/share; with neither, "no data folder: $HOME is not set".
tervik::Result<std::string> projectRootFor(std::string_view exeFolder, bool exeFolderWritable,
                                           std::string_view xdgDataHome, std::string_view home);

// The projects folder of the running program. Failure: "locate projects directory: <reason>".
tervik::Result<std::string> locateProjectRoot();

}  // namespace korvex::ui
