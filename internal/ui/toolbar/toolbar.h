// The toolbar strip at the top of the client area: the work-mode box, the owner-drawn icon
// buttons with their tooltips, "Import Rover…" (PPK mode), the replay bar, the view box and the
// plot settings button. It places its controls for the client width and shows the control states
// the shell computed; the commands are connected by the window.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "internal/ui/toolbar/toolbar_rules.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace korvex::ui {

class IconButton;
class ReplayBar;
struct ControlStates;

class Toolbar : public QWidget {
 public:
  explicit Toolbar(QWidget* parent);

  // Places the controls for a client area `width` layout units wide, at `scale`.
  void layoutFor(double width, double scale);
  // Texts, enabled states, icons, tooltips and which controls are shown.
  void apply(const ControlStates& c);
  // The connection's description (kept hidden, as the replay bar takes its place).
  void setConnectionInfo(const std::string& text);
  // Marks the visible icon button under `global` (screen coordinates) as hovered; repaints the
  // one that was and the one that is.
  void updateHover(const QPoint& global);
  // The visible icon buttons, toolbar and replay bar, in hover order.
  std::vector<IconButton*> iconButtons() const;

  QComboBox* workMode = nullptr;
  IconButton* connectionSettings = nullptr;
  IconButton* connectButton = nullptr;
  QPushButton* importRover = nullptr;
  IconButton* fitAll = nullptr;
  IconButton* demo = nullptr;
  IconButton* correction = nullptr;
  IconButton* messages = nullptr;
  IconButton* record = nullptr;
  ReplayBar* replay = nullptr;
  QComboBox* viewSelect = nullptr;
  IconButton* plotSettings = nullptr;

 private:
  QLabel* modeLabel_ = nullptr;
  QLabel* connectionInfo_ = nullptr;
  IconButton* hovered_ = nullptr;
  double width_ = 0, scale_ = 1;
};

}  // namespace korvex::ui
