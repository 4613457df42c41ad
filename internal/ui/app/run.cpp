#include "internal/ui/app/run.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>

#include "internal/config/config_file.h"
#include "internal/ui/app/main_window.h"
#include "internal/ui/app/project_root.h"
#include "internal/ui/app/verification_report.h"
#include "tervik/base/file.h"

namespace korvex::ui {
namespace {

void showConfigurationError(const tervik::Error& err) {
  const QString platform = QGuiApplication::platformName();
  if (platform == "offscreen" || platform == "minimal") return;  // nobody to read it
  QMessageBox::critical(nullptr, "Application configuration", QString::fromStdString(err.Text()));
}

}  // namespace

tervik::Error Run(const Options& options) {
  static int argc = 1;
  static char name[] = "korvex";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  auto paths = config::locateAppConfig();
  if (!paths) {
    showConfigurationError(paths.error());
    return paths.error();
  }
  auto saved = config::loadAppConfig(*paths);
  if (!saved) {
    showConfigurationError(saved.error());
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
