// What the sidebar's help line tells the user to do next with a rover file, from the files of
// its project: import it again, import a base observation or navigation file, or process. Reads
// the disk, so the window computes it in the background when the selection changes or a job ends.
#pragma once

#include <string>

namespace korvex::ui {

std::string roverHelpText(const std::string& rover);

}  // namespace korvex::ui
