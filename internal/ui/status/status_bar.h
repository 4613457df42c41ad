// The status bar at the bottom of the client area: the connection icon with its state as text
// and tooltip, the status line, and the right half, which shows the right status text, the
// progress of the latest background task as an owner-drawn bar, or a busy marquee.
#pragma once

#include <QWidget>

#include <string>

#include "internal/ui/status/task_progress.h"
#include "internal/ui/toolbar/toolbar_rules.h"

class QLabel;
class QProgressBar;

namespace korvex::ui {

class IconButton;

class StatusBar : public QWidget {
 public:
  explicit StatusBar(QWidget* parent);

  // Places the bar along the bottom of a `width` x `height` client area (layout units).
  void layoutFor(double width, double height, double scale);
  void setStatus(const std::string& text);
  void setConnection(ConnectionState state);
  // Shows `view` if it differs from the last one shown.
  void updateProgress(const StatusProgressView& view);

  IconButton* icon = nullptr;
  QLabel* status = nullptr;
  QLabel* right = nullptr;

 private:
  class progressBar;
  progressBar* progress_ = nullptr;
  QProgressBar* marquee_ = nullptr;
  StatusProgressView shown_;
  bool shownOnce_ = false;
};

}  // namespace korvex::ui
