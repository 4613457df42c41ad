#include "internal/ui/status/log_pane.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>

namespace korvex::ui {
namespace {

QColor levelColor(applog::Level level) {
  switch (level) {
    case applog::Level::Warn: return QColor(131, 87, 0);
    case applog::Level::Error: return QColor(166, 32, 32);
    default: return QColor(34, 43, 57);
  }
}

}  // namespace

LogPane::LogPane(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setMaximumBlockCount(kMaxLines);
  setUndoRedoEnabled(false);
  QPalette p = palette();
  p.setColor(QPalette::Base, Qt::white);
  setPalette(p);
}

void LogPane::append(const std::vector<applog::Event>& events) {
  if (events.empty()) return;
  // A cursor of our own, so the user's selection (the widget's cursor) is left where it is; the
  // document moves it back when old lines are dropped from the top.
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  QTextCharFormat format;
  for (const applog::Event& e : events) {
    if (!document()->isEmpty()) cursor.insertBlock();
    format.setForeground(levelColor(e.Level));
    cursor.insertText(QString::fromStdString(e.String()), format);
  }
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

}  // namespace korvex::ui
