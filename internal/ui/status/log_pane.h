// The event log pane: a read-only text view of the application events, one line each, coloured
// by level, keeping the latest 1,000 lines. A selection the user made stays while its text is
// kept.
#pragma once

#include <QPlainTextEdit>

#include <vector>

#include "internal/applog/event.h"

namespace korvex::ui {

class LogPane : public QPlainTextEdit {
 public:
  static constexpr int kMaxLines = 1000;

  explicit LogPane(QWidget* parent);

  // Appends the display lines of `events` and scrolls to the newest one.
  void append(const std::vector<applog::Event>& events);
};

}  // namespace korvex::ui
