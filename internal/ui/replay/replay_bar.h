// The replay bar in the toolbar, shown while a replay is open in place of the record button:
// play/pause, restart, the speed box and the progress text. It shows what the shell computed;
// the commands are connected by the window.
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;

namespace korvex::ui {

class IconButton;
struct ControlStates;

class ReplayBar : public QWidget {
 public:
  explicit ReplayBar(QWidget* parent);

  // Places the bar in a client area `width` layout units wide, at `scale`.
  void layoutFor(double width, double scale);
  void apply(const ControlStates& c);
  // The speed box's speed.
  double speed() const;

  IconButton* play = nullptr;
  IconButton* restart = nullptr;
  QComboBox* speedBox = nullptr;
  QLabel* progress = nullptr;
};

}  // namespace korvex::ui
