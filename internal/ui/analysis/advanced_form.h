// The trajectory and convergence settings dialog without widgets: the reference file and stream
// choices, the alignment and the seven number fields, and what "Apply" accepts.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "internal/analysis/trajectory.h"
#include "tervik/base/error.h"

namespace korvex::ui {

class AdvancedForm {
 public:
  // The field labels, in the order of `numbers`.
  static constexpr std::array<const char*, 7> kLabels{
      "Reference time offset (s)", "Nearest-epoch tolerance (s)", "Entry horizontal limit (m)",
      "Entry vertical limit (m)",  "Keep horizontal limit (m)",   "Keep vertical limit (m)",
      "Hold duration (s; 0 disables)"};

  // Starts from the window's settings; `files` are the loaded file names.
  AdvancedForm(const analysis::Advanced& value, std::vector<std::string> files);

  // The file box's items: "None — use static reference", then the files.
  std::vector<std::string> fileItems() const;
  int file = 0;                     // selection of the file box: reference file + 1
  int stream = -1;                  // selection among streams
  std::vector<std::string> streams;  // of the chosen file, set by the window through setStreams
  bool utc = true;
  std::array<std::string, 7> numbers;

  // The chosen file's streams; the edited reference stream is selected when among them.
  void setStreams(std::vector<std::string> list);

  // The settings Apply takes, or the refusal: "enter finite numbers in the advanced fields", the
  // settings' validation, "select a reference position stream".
  tervik::Result<analysis::Advanced> apply() const;

 private:
  analysis::Advanced value_;
  std::vector<std::string> files_;
};

}  // namespace korvex::ui
