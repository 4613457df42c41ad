/*
 * Builds the about box: a version title, a check for updates with action and cancel buttons, a
 * progress bar, a status line and two link buttons. Each button calls into model_, and refresh
 * then re-reads the model to set texts, visibility and enabled state. A 100 ms timer polls the
 * model so that running work updates on its own. Closing in any way cancels the model's work, and
 * RunAboutDialog returns the dialog's restart result.
 */
#include "internal/ui/dialogs/about_dialog.h"

#include <QDesktopServices>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>

#include "internal/graphics/fonts.h"
#include "internal/ui/common/message_box.h"
#include "internal/ui/common/widget_geometry.h"
#include "internal/update/staging.h"

namespace korvex::ui {

namespace {

// The maker's sites.
constexpr const char* kWebsite = "https://korvex.example.org";
constexpr const char* kSupport = "https://docs.korvex.example.org";

}  // namespace

AboutDialog::AboutDialog(QWidget* parent, double scale, const update::Release& release,
                         std::string executable, std::function<InstallBlockers()> blockers)
    : QDialog(parent), model_(release, std::move(executable)), blockers_(std::move(blockers)) {
  setWindowTitle("About Korvex");
  setFixedSize(static_cast<int>(485 * scale), static_cast<int>(274 * scale));
  const QFont font = graphics::UIFont(13 * scale, this);

  auto* title = new QLabel(QString::fromStdString("Korvex " + release.Version), this);
  placeWidget(title, {16, 15, 450, 24}, scale, font);
  check_ = new QPushButton("Check for Updates", this);
  placeWidget(check_, {16, 48, 134, 29}, scale, font);
  action_ = new QPushButton(this);
  placeWidget(action_, {160, 48, 145, 29}, scale, font);
  // Stays hidden until refresh finds a non-empty action label.
  action_->hide();
  cancel_ = new QPushButton("Cancel Download", this);
  placeWidget(cancel_, {315, 48, 140, 29}, scale, font);
  cancel_->hide();
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setTextVisible(false);
  placeWidget(progress_, {16, 86, 453, 14}, scale, font);
  progress_->hide();
  status_ = new QLabel(this);
  // Plain text, so status messages are never read as markup.
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  placeWidget(status_, {16, 108, 453, 52}, scale, font);
  auto* website = new QPushButton(QString("Website: ") + kWebsite, this);
  placeWidget(website, {16, 164, 280, 28}, scale, font);
  auto* support = new QPushButton(QString("Technical Support: ") + kSupport, this);
  placeWidget(support, {16, 198, 280, 28}, scale, font);
  auto* close = new QPushButton("Close", this);
  placeWidget(close, {385, 232, 84, 28}, scale, font);
  check_->setFocus();

  connect(check_, &QPushButton::clicked, this, [this] {
    model_.check();
    refresh();
  });
  connect(action_, &QPushButton::clicked, this, [this] {
    // If the action succeeds, the dialog closes as accepted; otherwise the new state is shown.
    // Without a blockers function, an empty InstallBlockers is passed.
    if (model_.action(blockers_ ? blockers_() : InstallBlockers{})) {
      accept();
      return;
    }
    refresh();
  });
  connect(cancel_, &QPushButton::clicked, this, [this] {
    model_.cancel();
    refresh();
  });
  // A link that cannot be opened is reported as a warning instead of failing silently.
  auto open = [this](const char* address) {
    if (!QDesktopServices::openUrl(QUrl(address))) {
      warn(this, "About Korvex", std::string("Could not open ") + address + ".");
    }
  };
  connect(website, &QPushButton::clicked, this, [open] { open(kWebsite); });
  connect(support, &QPushButton::clicked, this, [open] { open(kSupport); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(&timer_, &QTimer::timeout, this, [this] {
    model_.poll();
    refresh();
  });
  // Every 100 ms the model is polled and the view refreshed, even while nothing is running.
  timer_.start(100);
  // Sets the first button, status and progress state before the dialog is shown.
  refresh();
}

AboutDialog::~AboutDialog() = default;

void AboutDialog::done(int result) {
  // done is the common exit for accept, reject and the window's close. Work is cancelled and the
  // timer stopped so that nothing polls a model that is being closed.
  model_.cancel();
  timer_.stop();
  QDialog::done(result);
}

void AboutDialog::refresh() {
  status_->setText(QString::fromStdString(model_.status()));
  check_->setEnabled(model_.controlsEnabled());
  action_->setText(QString::fromStdString(model_.actionLabel()));
  // An empty label means no action is available now, so the button is hidden.
  action_->setVisible(!model_.actionLabel().empty());
  action_->setEnabled(model_.controlsEnabled());
  cancel_->setVisible(model_.cancelShown());
  cancel_->setEnabled(model_.cancelShown());
  const std::optional<int> percent = model_.progressPercent();
  progress_->setVisible(percent.has_value());
  // While the bar is hidden, its last value is left as it was.
  if (percent) progress_->setValue(*percent);
}

bool RunAboutDialog(QWidget* parent, double scale, const update::Release& release,
                    std::function<InstallBlockers()> blockers) {
  auto executable = update::OwnExecutable();
  if (!executable) {
    // Without the path of its own executable, the dialog is never shown and no restart is asked
    // for.
    warn(parent, "About Korvex", executable.error().Text());
    return false;
  }
  AboutDialog dialog(parent, scale, release, *executable, std::move(blockers));
  dialog.exec();
  // exec blocks until the dialog closes; the restart result is read from the finished dialog
  // afterwards.
  return dialog.restart();
}

}  // namespace korvex::ui
