// The two fit toggles above the time panels: a push button showing a double arrow between two
// bars, horizontal ("Fit horizontal") or vertical ("Fit vertical"), drawn pushed while on.
#pragma once

#include <QAbstractButton>

namespace korvex::ui {

class FitButton : public QAbstractButton {
 public:
  // "Fit vertical" when `vertical`, else "Fit horizontal", with its tooltip.
  FitButton(bool vertical, QWidget* parent);

  // Icon strokes scale with this layout scale.
  void setScale(double scale) { scale_ = scale; update(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool vertical_;
  double scale_ = 1;
};

}  // namespace korvex::ui
