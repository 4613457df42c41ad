/*
 * Runs the windowed program from start to exit. It creates the Qt application, loads the
 * configuration, finds the projects folder, then builds and starts the main window. After the
 * event loop ends it finishes the window and may write the verification report. Configuration
 * failures are shown in a message box before they are returned; later failures are only returned.
 */
#include "internal/ui/app/run.h"

#include <QApplication>
#include <QTimer>

#include <memory>
#include <thread>

#include "internal/config/config_file.h"
#include "internal/ui/app/main_window.h"
#include "internal/ui/app/project_root.h"
#include "internal/ui/app/verification_report.h"
#include "internal/ui/common/message_box.h"
#include "internal/update/startup_confirmation.h"
#include "tervik/base/file.h"

namespace korvex::ui {
tervik::Error Run(const Options& options, const update::Release& release,
                  const std::string& updateHandshake) {
  // These are static because QApplication keeps references to argc and argv, so they must stay
  // valid for as long as app exists.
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
  window->setRelease(release);
  window->start();

  // An installer waits for this version to show that it works: the first frame drawn without a
  // drawing error. Ending the program stops the wait for the installer's "committed".
  std::jthread confirmation;
  QTimer confirm;
  // Each tick does one of three things. It stops for good at a drawing error, keeps waiting while
  // no frame has been drawn, or confirms once after the first frame and then stops.
  QObject::connect(&confirm, &QTimer::timeout, [&] {
    if (window->renderError()) return confirm.stop();
    if (window->frameStats().frames == 0) return;
    confirm.stop();
    // The jthread is declared after the window, so it is joined when Run returns, before the
    // window and the application are destroyed.
    confirmation = update::ConfirmStartup(updateHandshake, release);
  });
  // The timer runs every 100 ms, and only when an installer gave a handshake.
  if (!updateHandshake.empty()) confirm.start(100);
  QApplication::exec();
  window->finish();

  // The report is written only for the live window, not when the program started in the analysis
  // window.
  if (!options.Report.empty() && options.Analysis.empty()) {
    const std::string report =
        verificationReport(window->frameStats(), window->pointCount(), window->scale(),
                           window->stats(), window->renderError() ? window->renderError().Text() : "");
    if (tervik::Error err = tervik::WriteFileAtomic(options.Report, report, 0644)) return err;
  }
  // Returns the last drawing failure of the run, or no error when there was none.
  return window->renderError();
}

}  // namespace korvex::ui
