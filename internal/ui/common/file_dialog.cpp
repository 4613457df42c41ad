/*
 * Sends every file request either to an installed answer function or to a real QFileDialog.
 * ScopedFileDialogAnswer swaps its answer in and puts the previous one back when destroyed, so
 * scopes can nest.
 */
#include "internal/ui/common/file_dialog.h"

#include <QFileDialog>
#include <QGuiApplication>

#include <utility>

namespace korvex::ui {
namespace {

// Window thread only, like the dialogs themselves.
FileDialogAnswer& installedAnswer() {
  // A function-local static, built on first use. While it is empty, real dialogs are shown.
  static FileDialogAnswer answer;
  return answer;
}

bool headless() {
  const QString platform = QGuiApplication::platformName();
  return platform == "offscreen" || platform == "minimal";
}

}  // namespace

std::string fileDialogWithFilter(QWidget* owner, bool save, const std::string& title,
                                 const std::string& pattern, std::span<const FileFilter> filters) {
  if (const FileDialogAnswer& answer = installedAnswer()) {
    return answer(FileDialogRequest{save, title, pattern, {filters.begin(), filters.end()}});
  }
  // With no answer and no display, the request counts as cancelled instead of blocking in exec.
  if (headless()) return "";
  QFileDialog dialog(owner, QString::fromStdString(title));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(
      QString::fromStdString(dialogFilterText(filters)).split(";;", Qt::SkipEmptyParts));
  if (save) dialog.setDefaultSuffix(QString::fromStdString(defaultExtension(pattern)));
  // A cancel and an empty selection both give an empty path.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "";
  return dialog.selectedFiles().front().toStdString();
}

// std::exchange installs the new answer and keeps the old one for the destructor to restore.
ScopedFileDialogAnswer::ScopedFileDialogAnswer(FileDialogAnswer answer)
    : previous_(std::exchange(installedAnswer(), std::move(answer))) {}

ScopedFileDialogAnswer::~ScopedFileDialogAnswer() { installedAnswer() = std::move(previous_); }

}  // namespace korvex::ui
