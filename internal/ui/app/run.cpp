#include "internal/ui/app/run.h"

#include <QApplication>

#include <memory>

#include "internal/config/config_file.h"
#include "internal/ui/app/main_window.h"
#include "internal/ui/app/project_root.h"
#include "internal/ui/app/verification_report.h"
#include "internal/ui/common/message_box.h"
#include "tervik/base/file.h"

namespace korvex::ui {
tervik::Error Run(const Options& options) {
  static int argc = 1;
  static char name[] = "korvex";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  auto paths = config::locateAppConfig();
  if (!paths) {
    showError("Application configuration", paths.error().Text());
    return paths.error();
  }
  auto saved = config::loadAppConfig(*paths);
  if (!saved) {
    showError("Application configuration", saved.error().Text());
    return saved.error();
  }
  auto root = locateProjectRoot();
  if (!root) return root.error();

  auto window = std::make_unique<MainWindow>(options, *saved, paths->INI, *root);
  window->start();
  QApplication::exec();
  window->finish();

  if (!options.Report.empty() && options.Analysis.empty()) {
    const std::string report =
        verificationReport(window->frameStats(), window->pointCount(), window->scale(),
                           window->stats(), window->renderError() ? window->renderError().Text() : "");
    if (tervik::Error err = tervik::WriteFileAtomic(options.Report, report, 0644)) return err;
  }
  return window->renderError();
}

}  // namespace korvex::ui
