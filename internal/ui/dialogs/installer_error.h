// How the update installer reports a failed installation: it has no window of its own, so the
// text goes to a message box of its own (and to standard error, for scripts and logs).
#pragma once

#include <string>

namespace korvex::ui {

// Writes "Korvex update failed: <text>" to standard error and shows `text` in an error box
// titled "Korvex update failed"; on a headless platform only the former.
void ShowInstallerError(const std::string& text);

}  // namespace korvex::ui
