/*
 * Wraps QMessageBox so that on the offscreen or minimal platform no modal box is left waiting.
 * Warnings and information go to standard error instead.
 */
#include "internal/ui/common/message_box.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

namespace korvex::ui {
namespace {

// These two platform names mean there is no screen a person could use.
bool headless() {
  const QString platform = QGuiApplication::platformName();
  return platform == "offscreen" || platform == "minimal";
}

}  // namespace

void warn(QWidget* parent, const QString& title, const std::string& text) {
  if (headless()) {
    std::fprintf(stderr, "%s: %s\n", title.toStdString().c_str(), text.c_str());
    return;
  }
  QMessageBox::warning(parent, title, QString::fromStdString(text));
}

void inform(QWidget* parent, const QString& title, const std::string& text) {
  if (headless()) {
    std::fprintf(stderr, "%s: %s\n", title.toStdString().c_str(), text.c_str());
    return;
  }
  QMessageBox::information(parent, title, QString::fromStdString(text));
}

void showError(const QString& title, const std::string& text) {
  // A headless error prints nothing here, because callers also report it on standard error.
  if (headless()) return;
  QMessageBox::critical(nullptr, title, QString::fromStdString(text));
}

}  // namespace korvex::ui
