// The one way the window and its tools ask for a file: an open or save dialog owned by a window,
// with a title and filters. Tests answer the dialogs instead of a person; on a headless platform
// with no answer installed a dialog counts as cancelled, as nobody could use it.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "internal/ui/common/file_filter.h"

class QWidget;

namespace korvex::ui {

struct FileDialogRequest {
  bool save = false;
  std::string title;
  std::string pattern;  // a save dialog's default extension comes from it ("*.csv" -> "csv")
  std::vector<FileFilter> filters;
};

// Open (`save` false: the file must exist) or save dialog (asks before replacing a file). Returns
// the chosen path, empty when cancelled. The dialog never changes the process's current folder.
std::string fileDialogWithFilter(QWidget* owner, bool save, const std::string& title,
                                 const std::string& pattern, std::span<const FileFilter> filters);

using FileDialogAnswer = std::function<std::string(const FileDialogRequest&)>;

// While it lives, every file dialog is answered by `answer` instead of being shown.
class ScopedFileDialogAnswer {
 public:
  explicit ScopedFileDialogAnswer(FileDialogAnswer answer);
  ~ScopedFileDialogAnswer();
  ScopedFileDialogAnswer(const ScopedFileDialogAnswer&) = delete;
  ScopedFileDialogAnswer& operator=(const ScopedFileDialogAnswer&) = delete;

 private:
  FileDialogAnswer previous_;
};

}  // namespace korvex::ui
