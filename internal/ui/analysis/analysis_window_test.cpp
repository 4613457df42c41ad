// The analysis window offscreen on real files: a .pos file named at start loads in the background
// and shows its statistics; exports go through the file dialogs and refuse the loaded input.
#include "internal/ui/analysis/analysis_window.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <filesystem>

#include <gtest/gtest.h>

#include "internal/ui/common/file_dialog.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace korvex::ui {
namespace {

QApplication& application() {
  static int argc = 1;
  static char name[] = "analysis_window_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

bool waitLoaded(AnalysisWindow& w) {
  for (int i = 0; i < 300 && w.loading(); ++i) QTest::qWait(50);
  QTest::qWait(150);  // the tick that takes the result
  return !w.loading();
}

TEST(AnalysisWindow, LoadsAtStartAndExportsThroughTheDialogs) {
  application();
  testing::TempDir dir;
  const std::string input = testing::TestData("rinex/matrtklib_static/rover_rtk.pos").string();
  AnalysisWindow::Host host;
  host.startPath = input;
  AnalysisWindow w(nullptr, host);
  w.show();
  ASSERT_TRUE(waitLoaded(w));
  ASSERT_NE(w.model().dataset(), nullptr) << w.reportText();
  EXPECT_TRUE(w.reportText().starts_with("FULL FILE \u2022 rover_rtk.pos\nGPST\n")) << w.reportText();

  // Each export through a save dialog answered here.
  std::string answer;
  std::vector<std::string> titles;
  ScopedFileDialogAnswer answers([&](const FileDialogRequest& r) {
    titles.push_back(r.title);
    return answer;
  });
  answer = dir.File("charts.png");
  w.command(617);
  EXPECT_EQ(w.reportText(), "Saved: " + answer);
  const QImage png(QString::fromStdString(answer));
  ASSERT_FALSE(png.isNull());
  EXPECT_EQ(png.width(), w.width() - 16 - 346);
  EXPECT_EQ(std::filesystem::directory_iterator(dir.path())->path().filename(), "charts.png");  // no leftovers

  answer = dir.File("positions.csv");
  w.command(615);
  EXPECT_TRUE(std::filesystem::exists(answer));
  answer = input;
  w.command(621);
  EXPECT_EQ(w.reportText(), "export cannot overwrite an input recording");
  EXPECT_EQ(titles, (std::vector<std::string>{"Save analysis charts (*.png)", "Save selected positions (*.csv)",
                                              "Save selected signal history (*.csv)"}));

  // A saved session reopens in another window as it was.
  w.model().fields.quality = 1;
  w.model().fields.from = "12.5";
  w.model().update();
  w.model().show("");
  const std::string report = w.reportText();
  answer = dir.File("session.json");
  w.command(618);
  ASSERT_TRUE(std::filesystem::exists(answer)) << w.reportText();
  w.close();

  AnalysisWindow again(nullptr, {});
  again.show();
  again.command(619);
  ASSERT_TRUE(waitLoaded(again));
  EXPECT_EQ(again.reportText(), report);
  again.close();
}

TEST(AnalysisWindow, AFileThatCannotBeLoadedIsTheRunsError) {
  application();
  AnalysisWindow::Host host;
  host.startPath = "/nonexistent/rover.log";
  host.verification = true;
  AnalysisWindow w(nullptr, host);
  ASSERT_TRUE(waitLoaded(w));
  EXPECT_TRUE(w.runError());
  EXPECT_EQ(w.reportText(), w.runError().Text());
}

}  // namespace
}  // namespace korvex::ui
