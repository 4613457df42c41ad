// File dialog filters as the system dialogs write them ("CSV (*.csv)" with the pattern "*.csv"),
// turned into the filter text the window's toolkit reads. On Linux "*.*" means every file, and a
// pattern matches names regardless of letter case, as the receivers' own tools write "ROVER.LOG"
// as often as "rover.log".
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace korvex::ui {

struct FileFilter {
  std::string text;     // shown in the dialog: "CSV (*.csv)"
  std::string pattern;  // one or more patterns separated by ';': "*.nmea;*.log"
};

// One pattern made blind to letter case: "*.csv" -> "*.[cC][sS][vV]"; "*.*" -> "*".
std::string caseFreePattern(std::string_view pattern);

// The toolkit's filter list: each filter's text, then its case-free patterns in parentheses,
// filters separated by ";;". Only the text is shown to the user.
std::string dialogFilterText(std::span<const FileFilter> filters);

// A save dialog's default extension from its pattern: "*.csv" -> "csv"; "" for "*" and "*.*".
std::string defaultExtension(std::string_view pattern);

}  // namespace korvex::ui
