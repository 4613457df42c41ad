// Installing a downloaded update. The running program cannot safely overwrite itself while it
// runs, so it hands over to an installer: a copy of itself in the staging folder, started with
// "--korvex-update-helper". The installer waits for the program to end, verifies the staged
// update again with its own key, replaces the executable (keeping a backup), starts the new
// version and waits for it to confirm its start; on any failure it puts the backup back and
// starts the previous version again.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "internal/update/release.h"
#include "tervik/base/error.h"

namespace korvex::update {

// The first argument that makes korvex the installer.
inline constexpr std::string_view InstallerFlag = "--korvex-update-helper";
// The environment variable through which the installer tells the new version to confirm.
inline constexpr const char* StartupVariable = "KORVEX_UPDATE_STARTUP";

// In the running program: copies it into `stage` and starts that copy as the installer for
// `version`, detached (nobody waits for it). The caller then closes the program. The program's
// own arguments are passed on so that the new version starts the same way. Errors: "invalid
// update staging directory", the refusal of a folder that is not writable, "copy installer: ...",
// "start installer: ...".
tervik::Error StartInstaller(const std::string& stage, const std::string& version);

// How long the installer waits for each step.
struct InstallerTimes {
  std::chrono::seconds programExit{30};
  std::chrono::milliseconds startup{20000};
  std::chrono::milliseconds settle{1000};  // "ready" must be followed by this long without exit
};

// The installer pass, given the arguments after InstallerFlag: the old program's process id, the
// executable's file name, the new version, then the arguments to start the program with. Its
// error is the text the user is shown; after a rollback it ends in ". The previous version was
// restarted." (or names the backup when even that failed).
tervik::Error RunInstaller(const std::vector<std::string>& args, const Release& release,
                           const InstallerTimes& times = {});

}  // namespace korvex::update
