// The About dialog: the program's version, links to the web site and documentation, and the
// only place where updates are checked for, downloaded and installed (rules in about_model.h).
#pragma once

#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

#include "internal/ui/dialogs/about_model.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace korvex::ui {

class AboutDialog : public QDialog {
 public:
  // `blockers` tells, when "Install and Restart" is pressed, what work of the program is running.
  AboutDialog(QWidget* parent, double scale, const update::Release& release,
              std::string executable, std::function<InstallBlockers()> blockers);
  ~AboutDialog() override;

  // Whether the program should close now for the installer.
  bool restart() const { return model_.restart(); }

  // For tests that drive the dialog.
  AboutModel& model() { return model_; }
  QPushButton* checkButton() const { return check_; }
  QPushButton* actionButton() const { return action_; }
  QPushButton* cancelButton() const { return cancel_; }
  QProgressBar* progressBar() const { return progress_; }
  QLabel* statusLabel() const { return status_; }

  // Closing while a task runs cancels it first.
  void done(int result) override;

 private:
  void refresh();

  AboutModel model_;
  std::function<InstallBlockers()> blockers_;
  QTimer timer_;
  QPushButton* check_ = nullptr;
  QPushButton* action_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
};

// Opens the About dialog over `parent` and runs it until it closes; true when the program should
// close for the installer. Without a known executable path it shows that error instead.
bool RunAboutDialog(QWidget* parent, double scale, const update::Release& release,
                    std::function<InstallBlockers()> blockers);

}  // namespace korvex::ui
