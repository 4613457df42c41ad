#include "internal/ui/dialogs/installer_error.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "internal/ui/common/message_box.h"

namespace korvex::ui {

void ShowInstallerError(const std::string& text) {
  std::fprintf(stderr, "Korvex update failed: %s\n", text.c_str());
  // Without any display Qt would abort instead of showing the box.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
    return;
  }
  static int argc = 1;
  static char name[] = "korvex";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  showError("Korvex update failed", text);
}

}  // namespace korvex::ui
