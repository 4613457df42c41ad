/*
 * Builds the replay bar's buttons, speed box and progress label once. Each layout places them in
 * scaled layout units, and apply copies the shell's control states into them.
 */
#include "internal/ui/replay/replay_bar.h"

#include <QComboBox>
#include <QLabel>

#include <algorithm>

#include "internal/graphics/fonts.h"
#include "internal/ui/app/shell.h"
#include "internal/ui/common/widget_geometry.h"
#include "internal/ui/replay/replay_control.h"
#include "internal/ui/toolbar/icon_button.h"

namespace korvex::ui {
namespace {

// The bar's left edge in the toolbar and its controls' places, in layout units.
constexpr double kLeft = 424;

}  // namespace

ReplayBar::ReplayBar(QWidget* parent) : QWidget(parent) {
  setObjectName("replayBar");
  play = new IconButton(ToolbarIcon::Play, "Pause", "Play / Pause replay", this);
  play->setObjectName("replayPlay");
  restart = new IconButton(ToolbarIcon::Restart, "Restart", "Restart replay", this);
  restart->setObjectName("replayRestart");
  speedBox = new QComboBox(this);
  speedBox->setObjectName("replaySpeed");
  // The items follow kReplaySpeeds' order, so a box index maps back through replaySpeedValue.
  for (const auto& [name, speed] : kReplaySpeeds) {
    speedBox->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  }
  speedBox->setCurrentIndex(kDefaultReplaySpeed);
  progress = new QLabel(this);
  progress->setObjectName("replayProgress");
  progress->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Starts hidden; apply shows it when a replay is shown.
  hide();
}

void ReplayBar::layoutFor(double width, double scale) {
  // The progress text gets what is left after 584 + 148 units, never less than zero: a width of
  // 1000 leaves 268.
  const double progressWidth = std::max(0.0, width - 584 - 148);
  // Child rectangles are relative to the bar, which starts at kLeft, hence the offsets such as 424
  // − kLeft.
  placeWidget(this, {kLeft, 0, 584 + progressWidth - kLeft, 46}, scale);
  const QFont font = graphics::UIFont(13 * scale, this);
  placeWidget(play, {424 - kLeft, 9, 34, 28}, scale, font);
  play->setScale(scale);
  placeWidget(restart, {464 - kLeft, 9, 34, 28}, scale, font);
  restart->setScale(scale);
  placeCombo(speedBox, 504 - kLeft, 70, scale, font);
  placeWidget(progress, {584 - kLeft, 9, progressWidth, 28}, scale, font);
}

void ReplayBar::apply(const ControlStates& c) {
  setVisible(c.replayShown);
  play->setText(QString::fromStdString(c.playLabel));
  // The accessible name follows the text, so it reads Play or Pause like the label.
  play->setAccessibleName(play->text());
  play->setLook({.playing = c.replayPlaying});
  progress->setText(QString::fromStdString(c.replayProgress));
}

// An empty box has index −1, for which replaySpeedValue returns 1.
double ReplayBar::speed() const { return replaySpeedValue(speedBox->currentIndex()); }

}  // namespace korvex::ui
