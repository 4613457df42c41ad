/*
 * Checks case folding and default extensions from a table, then one full filter list that has two
 * patterns and an all-files filter.
 */
#include "internal/ui/common/file_filter.h"

#include <gtest/gtest.h>

namespace korvex::ui {
namespace {

TEST(FileFilter, PatternsMatchAnyCaseAndAllFilesIsEverything) {
  const struct {
    std::string pattern, caseFree, extension;
  } cases[] = {
      {"*.csv", "*.[cC][sS][vV]", "csv"},
      {"*.rtcm3", "*.[rR][tT][cC][mM]3", "rtcm3"},
      {"*.*", "*", ""},
      {"*", "*", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(caseFreePattern(c.pattern), c.caseFree) << c.pattern;
    EXPECT_EQ(defaultExtension(c.pattern), c.extension) << c.pattern;
  }
  const FileFilter filters[] = {{"GNSS data (*.nmea;*.log)", "*.nmea;*.log"},
                                {"All files", "*.*"}};
  // The text keeps its own "(*.nmea;*.log)" and gains a second, case-free list in parentheses.
  // "*.*" collapses to "*".
  EXPECT_EQ(dialogFilterText(filters),
            "GNSS data (*.nmea;*.log) (*.[nN][mM][eE][aA] *.[lL][oO][gG]);;All files (*)");
}

}  // namespace
}  // namespace korvex::ui
