/*
 * Picks the help line for a rover by checking its project's files in a fixed order and returning
 * the first step still missing: the rover itself, readable base settings, the base observation
 * file, navigation data, and otherwise processing.
 */
#include "internal/ui/sidebar/rover_help.h"

#include <sys/stat.h>

#include "internal/ppk/base_store.h"
#include "internal/ppk/navigation.h"
#include "internal/ppk/project_files.h"

namespace korvex::ui {
namespace {

bool regularFile(const std::string& path) {
  struct stat st {};
  // An empty path is rejected before stat; a directory or a path stat cannot reach counts as
  // missing.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string roverHelpText(const std::string& rover) {
  if (!regularFile(rover)) return "The Rover file is missing or unreadable. Import it again.";
  auto inputs = ppk::roverPPKInputs(rover);
  if (!inputs) return "Cannot read Base settings. Check the project folder.";
  // Entry 0 is checked as the base observation file, entry 1 as its navigation file.
  const std::string& base = (*inputs)[0];
  if (!regularFile(base)) return "Base observation file missing. Right-click and choose Import Base File…";
  if (regularFile((*inputs)[1]) || !ppk::ppkCompanionNavigation(base).empty() ||
      !ppk::ppkCompanionNavigation(rover).empty()) {
    return "Choose Process PPK to verify the navigation files.";
  }
  // When both base and rover are observation RINEX ('O'), the user must import navigation;
  // otherwise the message points to Process PPK and its RTCM3 conversion.
  if (ppk::projectRINEXType(base) == 'O' && ppk::projectRINEXType(rover) == 'O') {
    return "Navigation file missing or unusable. Right-click and choose Import Base File…";
  }
  return "Choose Process PPK to check for NAV from RTCM3 conversion.";
}

}  // namespace korvex::ui
