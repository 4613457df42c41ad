#include "internal/ui/toolbar/toolbar.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "internal/graphics/fonts.h"
#include "internal/ui/app/shell.h"
#include "internal/ui/common/widget_geometry.h"
#include "internal/ui/replay/replay_bar.h"
#include "internal/ui/toolbar/icon_button.h"

namespace korvex::ui {
namespace {

QString qstring(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

Toolbar::Toolbar(QWidget* parent) : QWidget(parent) {
  setObjectName("toolbar");
  modeLabel_ = new QLabel("Mode", this);
  modeLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  workMode = new QComboBox(this);
  workMode->setObjectName("workMode");
  for (std::string_view name : kWorkModeNames) workMode->addItem(qstring(name));

  connectionSettings = new IconButton(ToolbarIcon::ConnectionSettings, "Connection settings",
                                      "Connection settings", this);
  connectionSettings->setObjectName("connectionSettings");
  connectButton = new IconButton(ToolbarIcon::Connect, "Connect", "Connect / Disconnect", this);
  connectButton->setObjectName("connect");
  // A hair space keeps the text off the button's edge.
  importRover = new QPushButton(QString::fromUtf8("\u200AImport Rover…"), this);
  importRover->setObjectName("importRover");
  importRover->setStyleSheet("text-align: left");
  importRover->hide();
  fitAll = new IconButton(ToolbarIcon::FitAll, "Fit all", "Fit all", this);
  fitAll->setObjectName("fitAll");
  demo = new IconButton(ToolbarIcon::Demo, "Demo", "Demo", this);
  demo->setObjectName("demo");
  correction = new IconButton(ToolbarIcon::Correction, "Correction", "Correction", this);
  correction->setObjectName("correction");
  messages = new IconButton(ToolbarIcon::Messages, "Messages", "Messages", this);
  messages->setObjectName("messages");
  record = new IconButton(ToolbarIcon::Record, "Record", "Record / Stop recording", this);
  record->setObjectName("record");
  connectionInfo_ = new QLabel(this);
  connectionInfo_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  connectionInfo_->hide();
  replay = new ReplayBar(this);
  viewSelect = new QComboBox(this);
  viewSelect->setObjectName("view");
  viewSelect->addItems({"ENU", "SNR"});
  plotSettings = new IconButton(ToolbarIcon::Settings, "Settings",
                                "Settings: position origin, RT buffer, and RTKLIB tools.", this);
  plotSettings->setObjectName("plotSettings");
}

void Toolbar::layoutFor(double width, double scale) {
  width_ = width;
  scale_ = scale;
  placeWidget(this, {0, 0, width, 46}, scale);
  const QFont font = graphics::UIFont(13 * scale, this);
  placeWidget(modeLabel_, {12, 9, 36, 28}, scale, font);
  placeCombo(workMode, 54, 90, scale, font);
  placeWidget(connectionSettings, {174, 9, 34, 28}, scale, font);
  placeWidget(connectButton, {214, 9, 34, 28}, scale, font);
  placeWidget(importRover, {150, 9, 98, 28}, scale, font);
  placeWidget(fitAll, {254, 9, 34, 28}, scale, font);
  placeWidget(demo, {294, 9, 34, 28}, scale, font);
  placeWidget(correction, {334, 9, 34, 28}, scale, font);
  placeWidget(messages, {374, 9, 34, 28}, scale, font);
  placeWidget(record, {width - 174, 9, 34, 28}, scale, font);
  const double infoWidth = std::max(0.0, width - 190 - 424) + (record->isHidden() ? 12 : 0);
  placeWidget(connectionInfo_, {424, 9, infoWidth, 28}, scale, font);
  replay->layoutFor(width, scale);
  placeCombo(viewSelect, width - 96, 80, scale, font);
  placeWidget(plotSettings, {width - 132, 9, 28, 28}, scale, font);
  for (IconButton* b : iconButtons()) b->setScale(scale);
}

void Toolbar::apply(const ControlStates& c) {
  const bool ppk = c.workMode == WorkMode::PPK;
  connectionSettings->setVisible(!ppk);
  connectionSettings->setEnabled(c.connectionSettingsEnabled);
  connectButton->setVisible(!ppk);
  importRover->setVisible(ppk);
  importRover->setEnabled(c.importRoverEnabled);

  const ConnectionHints hints = connectionHints(c.connection);
  connectButton->setText(QString::fromStdString(c.connectText));
  connectButton->setAccessibleName(connectButton->text());
  connectButton->setToolTip(qstring(hints.connect));
  connectButton->setEnabled(c.connectEnabled);
  connectButton->setLook({.connected = c.connection == ConnectionState::Connected,
                    .connecting = c.connection == ConnectionState::Opening});

  record->setText(QString::fromStdString(c.recordText));
  record->setAccessibleName(record->text());
  record->setEnabled(c.recordEnabled);
  record->setLook({.recording = c.recording});
  const bool relayout = record->isHidden() != c.replayShown;
  record->setVisible(!c.replayShown);
  replay->apply(c);
  if (relayout && width_ > 0) layoutFor(width_, scale_);

  if (workMode->currentIndex() != static_cast<int>(c.workMode)) {
    workMode->setCurrentIndex(static_cast<int>(c.workMode));
  }
}

void Toolbar::setConnectionInfo(const std::string& text) {
  connectionInfo_->setText(QString::fromStdString(text));
}

std::vector<IconButton*> Toolbar::iconButtons() const {
  return {connectionSettings, connectButton, fitAll, demo, plotSettings, correction, record, messages,
          replay->play, replay->restart};
}

void Toolbar::updateHover(const QPoint& global) {
  std::vector<IconButton*> buttons;
  std::vector<graphics::Rect> rects;
  for (IconButton* b : iconButtons()) {
    if (!b->isVisible()) continue;
    const QPoint origin = b->mapToGlobal(QPoint(0, 0));
    buttons.push_back(b);
    rects.push_back({static_cast<float>(origin.x()), static_cast<float>(origin.y()),
                     static_cast<float>(origin.x() + b->width()),
                     static_cast<float>(origin.y() + b->height())});
  }
  const int i = hoverIndex(rects, static_cast<float>(global.x()), static_cast<float>(global.y()));
  IconButton* now = i < 0 ? nullptr : buttons[static_cast<std::size_t>(i)];
  if (now == hovered_) return;
  if (hovered_ != nullptr) hovered_->setHovered(false);
  hovered_ = now;
  if (hovered_ != nullptr) hovered_->setHovered(true);
}

}  // namespace korvex::ui
