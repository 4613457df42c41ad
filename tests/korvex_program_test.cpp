// The korvex program as scripts start it: the verification exit with its report and snapshot,
// the release identity, the command line's exit statuses, and one run on a real X server (Xvfb)
// photographed from outside. Each run uses a private copy of the program, so its settings and
// projects folder (beside the executable) stay inside the test's folder.
#include <stdlib.h>

#include <QImage>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "internal/analysis/summary.h"
#include "internal/source/dataset.h"
#include "internal/ui/analysis/dataset_series.h"
#include "tervik/base/string_writer.h"
#include "tests/support/child_process.h"
#include "tests/support/test_data.h"
#include "tests/support/temp_dir.h"

namespace korvex {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::ordered_json;

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    exe_ = dir_ + "/korvex";
    std::error_code ec;
    fs::create_hard_link(KORVEX_PATH, exe_, ec);
    if (ec) fs::copy_file(KORVEX_PATH, exe_, ec);
    ASSERT_FALSE(ec) << ec.message();
    // An offscreen screen large enough for the window's full default size.
    std::ofstream(dir_ + "/screen.json")
        << R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
        << R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + dir_ + "/screen.json").c_str(), 1);
  }
  // Runs the program copy with `args`; its exit status (none when it had to be killed) and output.
  std::optional<int> run(std::vector<std::string> args, std::chrono::milliseconds limit = 30s) {
    args.insert(args.begin(), exe_);
    testing::ChildProcess child(args);
    if (!child.ok()) return std::nullopt;
    auto status = child.Wait(limit);
    output_ = child.Output();
    return status;
  }

  testing::TempDir tmp_;
  std::string dir_ = tmp_.path().string();
  std::string exe_;
  std::string output_;
};

std::vector<std::string> keys(const ordered_json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

TEST_F(ProgramTest, DemoVerificationRunWritesReportAndSnapshot) {
  const std::string report = dir_ + "/report.json", snapshot = dir_ + "/plot.png";
  ASSERT_EQ(run({"-demo", "-duration", "1500ms", "-snapshot", snapshot, "-report", report}), 0);
  const ordered_json j = ordered_json::parse(testing::ReadFile(report));
  EXPECT_EQ(keys(j), (std::vector<std::string>{"Frames", "LastFrameMS", "MaxFrameMS", "Points",
                                                "Scale", "Stats", "RenderError"}));
  EXPECT_EQ(keys(j["Stats"]),
            (std::vector<std::string>{"Bytes", "Sentences", "Invalid", "Rejected", "Positions",
                                      "UnusableGGA", "Types", "LastUTC", "LastData", "Quality",
                                      "Satellites", "Error", "Connected", "RTCM", "BXF", "Dropped"}));
  EXPECT_EQ(j["Points"], 100000);
  EXPECT_GE(j["Frames"].get<int>(), 2);
  EXPECT_GE(j["MaxFrameMS"].get<double>(), j["LastFrameMS"].get<double>());
  EXPECT_EQ(j["Scale"], 1.0);
  EXPECT_EQ(j["RenderError"], "");
  EXPECT_TRUE(j["Stats"]["Types"].is_null());
  EXPECT_EQ(j["Stats"]["LastData"], "0001-01-01T00:00:00Z");
  EXPECT_EQ(fs::status(report).permissions() & fs::perms::others_read, fs::perms::others_read);

  QImage png(QString::fromStdString(snapshot));
  ASSERT_FALSE(png.isNull());
  EXPECT_EQ(png.width(), 1180);  // the default window width at scale 1
  EXPECT_TRUE(fs::exists(dir_ + "/korvex.ini"));  // saved at close, beside the program
}

// A verification run with the signal view saved as the right pane: the snapshot shows the demo's
// plan view beside the empty signal views, which wait for satellites (demo data has none).
TEST_F(ProgramTest, SignalModeVerificationSnapshot) {
  std::ofstream(dir_ + "/korvex.ini") << "[ui]\nright_view=\"snr\"\n";
  const std::string snapshot = dir_ + "/snr.png";
  ASSERT_EQ(run({"-demo", "-duration", "1500ms", "-snapshot", snapshot, "-report", dir_ + "/report.json"}), 0)
      << output_;
  QImage png(QString::fromStdString(snapshot));
  ASSERT_FALSE(png.isNull());
  int green = 0, greenRight = 0, waitingText = 0;
  for (int y = 50; y < png.height() - 40; ++y) {
    for (int x = 0; x < png.width(); ++x) {
      const QRgb p = png.pixel(x, y) & 0xFFFFFF;
      const bool right = x > 0.72 * png.width();
      green += p == 0x00AA00;
      greenRight += right && p == 0x00AA00;
      // The grey of the waiting texts (antialiased: any pixel of that hue, darker than the grid).
      waitingText += right && qBlue(p) > qRed(p) + 15 && qBlue(p) < 0xB0;
    }
  }
  EXPECT_GT(green, 200);        // the plan view
  EXPECT_EQ(greenRight, 0);     // no time panels
  EXPECT_GT(waitingText, 100);  // "Waiting for NMEA GSV or RTCM signal observations", "Waiting for NMEA GSV"
  EXPECT_THAT(testing::ReadFile(dir_ + "/korvex.ini"), ::testing::HasSubstr("right_view=\"snr\""));
}

TEST_F(ProgramTest, ReleaseIdentityAndExitStatuses) {
  ASSERT_EQ(run({"--release-info"}), 0);
  ASSERT_EQ(std::count(output_.begin(), output_.end(), '\n'), 1);
  const ordered_json info = ordered_json::parse(output_);
  EXPECT_EQ(keys(info), (std::vector<std::string>{"Version", "PublicKey"}));
  EXPECT_EQ(info["PublicKey"], "");  // this build has no release key: self-update is off
  EXPECT_FALSE(fs::exists(dir_ + "/korvex.ini"));  // the query touches no settings

  struct Case {
    std::vector<std::string> args;
    int status;
  };
  for (const Case& c : std::vector<Case>{{{"--release-info", "-demo"}, 1},
                                          {{"-h"}, 0},
                                          {{"-scale", "nan"}, 1},
                                          {{"-in", "tcpcli://h:1", "-port", "x"}, 1},
                                          {{"--korvex-update-helper", "a"}, 1},
                                          {{"-demo", "-duration", "200ms", "-report", "/nonexistent/r.json"}, 1}}) {
    EXPECT_EQ(run(c.args), c.status) << ::testing::PrintToString(c.args);
  }
}

// The analysis route of a verification run: -analysis opens the window on the file, which after
// -duration writes its chart panel as PNG and its summary JSON, then the program ends.
TEST_F(ProgramTest, AnalysisVerificationRunWritesChartAndSummary) {
  struct Case {
    std::string file;
    bool pos;
  };
  for (const Case& c : std::vector<Case>{{"pos/matrtklib_kinematic_rover_1Hz_rtk.pos", true},
                                         {"nmea/gpsd_nmea-rtk.log", false}}) {
    SCOPED_TRACE(c.file);
    const std::string input = testing::TestData(c.file).string();
    const std::string report = dir_ + "/summary.json", snapshot = dir_ + "/charts.png";
    fs::remove(report);
    fs::remove(snapshot);
    ASSERT_EQ(run({"-analysis", input, "-duration", "5s", "-snapshot", snapshot, "-report", report}), 0)
        << output_;

    // Only the chart panel, not the controls to its left.
    const QImage image(QString::fromStdString(snapshot));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 1180 - 16 - 346);
    EXPECT_EQ(image.height(), 840 - 242 - 10);

    // The summary holds the library's statistics of the file's first stream over its whole
    // duration (the window's "To" field holds it with three decimals).
    source::DatasetOptions options;
    if (c.pos) options.POSHeight = "ellipsoidal";
    auto data = source::LoadDataset({}, input, options);
    ASSERT_TRUE(data);
    analysis::Options o = analysis::DefaultOptions();
    o.End = std::stod(fmt::format("{:.3f}", data->Duration));
    auto stats = ui::StreamStatistics(*data, data->Sources().front(), o);
    ASSERT_TRUE(stats);
    tervik::StringWriter want;
    ASSERT_FALSE(analysis::WriteSummary(
        want, analysis::NewSummary(*data, *stats, data->SignalKeys().empty() ? "" : data->SignalKeys().front())));
    const ordered_json got = ordered_json::parse(testing::ReadFile(report));
    const ordered_json expected = ordered_json::parse(want.text);
    EXPECT_EQ(got["Statistics"], expected["Statistics"]);
    EXPECT_EQ(got["SignalStatistics"], expected["SignalStatistics"]);
    EXPECT_EQ(got["SHA256"], expected["SHA256"]);
  }
}

TEST_F(ProgramTest, AnalysisOfAFileThatCannotBeLoadedFails) {
  const std::string report = dir_ + "/summary.json";
  // Through a shell, to read the program's standard error.
  testing::ChildProcess child({"/bin/sh", "-c",
                               "exec '" + exe_ + "' -analysis '" + dir_ + "/missing.log' -duration 1s -report '" +
                                   report + "' 2>&1"});
  ASSERT_TRUE(child.ok());
  EXPECT_EQ(child.Wait(30s), 1);
  EXPECT_THAT(child.Output(), ::testing::HasSubstr("missing.log: no such file or directory"));
  EXPECT_FALSE(fs::exists(report));
}

TEST_F(ProgramTest, RealXServerScreenshot) {
  if (::system("command -v xvfb-run >/dev/null && command -v import >/dev/null") != 0) {
    GTEST_SKIP() << "xvfb-run or ImageMagick import missing";
  }
  ::unsetenv("QT_QPA_PLATFORM");
  const std::string shot = dir_ + "/screen.png";
  testing::ChildProcess x({"xvfb-run", "-a", "-s", "-screen 0 1280x900x24", "sh", "-c",
                           "\"$0\" -demo -duration 5s & sleep 3; import -window root \"$1\"; wait",
                           exe_, shot});
  ASSERT_TRUE(x.ok());
  EXPECT_EQ(x.Wait(60s), 0);
  QImage png(QString::fromStdString(shot));
  ASSERT_FALSE(png.isNull()) << "no screenshot";
  // The window is on screen: many distinct colours, among them the demo's RTK-fixed green.
  std::set<QRgb> colours;
  int green = 0;
  for (int y = 0; y < png.height(); y += 2) {
    for (int x = 0; x < png.width(); x += 2) {
      const QRgb p = png.pixel(x, y) & 0xFFFFFF;
      colours.insert(p);
      green += p == 0x00AA00 ? 1 : 0;
    }
  }
  EXPECT_GT(colours.size(), 20u);
  EXPECT_GT(green, 50);

  // The toolbar strip (0xF0F0F0, 46 units high with its bottom line at y = 45, at scale 1) places
  // the client area on the screen: its last row free of controls is y = 43, unbroken across the
  // window. Every icon button on it shows its drawn icon.
  int lineX = -1, lineY = -1;
  for (int y = 0; y < png.height() / 2; ++y) {
    for (int x = 0, run = 0; x < png.width(); ++x) {
      run = (png.pixel(x, y) & 0xFFFFFF) == 0xF0F0F0 ? run + 1 : 0;
      if (run == 1000) {
        lineX = x - 999;
        lineY = y + 2;  // the bottom line itself is antialiased over two rows
        break;
      }
    }
  }
  ASSERT_GE(lineY, 45) << "no toolbar strip on the screen";
  const int left = lineX, top = lineY - 45, width = 1180;
  struct Button {
    const char* name;
    int x;
  };
  for (const Button& b : {Button{"Connection settings", 174}, Button{"Connect", 214},
                          Button{"Fit all", 254}, Button{"Demo", 294}, Button{"Correction", 334},
                          Button{"Messages", 374}, Button{"Record", width - 174},
                          Button{"Settings", width - 132}}) {
    int ink = 0;
    for (int y = top + 9; y < top + 37; ++y) {
      for (int x = left + b.x; x < left + b.x + 28; ++x) ink += qGray(png.pixel(x, y)) < 200 ? 1 : 0;
    }
    EXPECT_GT(ink, 15) << b.name;
  }
}

}  // namespace
}  // namespace korvex
