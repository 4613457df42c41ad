// The main window as a user meets it, rendered offscreen: starting with demo data, following a
// pty "receiver" and a TCP relay that carry a real log, recording, disconnecting, and closing
// with the settings saved and the plot written as PNG.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/config/config_file.h"
#include "internal/ui/main_layout.h"
#include "internal/ui/main_window.h"
#include "tests/support/socat_pty.h"
#include "tests/support/tcp_relay.h"
#include "tests/support/test_data.h"
#include "tests/support/temp_dir.h"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

QApplication& application() {
  static int argc = 1;
  static char name[] = "korvex_window_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Runs the event loop until `done` or `limit` has passed; whether `done` held.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    if (window_) {
      window_->close();
      window_->finish();
      window_.reset();
    }
  }

  ui::MainWindow& open(ui::Options options) {
    auto saved = config::loadAppConfig({ini_, ""});
    EXPECT_TRUE(saved) << saved.error().Text();
    window_ = std::make_unique<ui::MainWindow>(std::move(options), *saved, ini_, dir_ + "/projects");
    window_->start();
    return *window_;
  }
  // Closes the window as the user would; the settings and the snapshot are written then.
  void close() {
    window_->close();
    window_->finish();
  }
  template <typename W>
  W* child(const char* name) {
    return window_->findChild<W*>(name);
  }
  std::string status() { return child<QLabel>("status")->text().toStdString(); }
  std::string logText() { return child<QPlainTextEdit>("log")->toPlainText().toStdString(); }
  std::string iniText() { return testing::ReadFile(ini_); }
  ino_t iniInode() {
    struct stat st{};
    return ::stat(ini_.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  testing::TempDir tmp_;
  std::string dir_ = tmp_.path().string();
  std::string ini_ = dir_ + "/korvex.ini";
  std::unique_ptr<ui::MainWindow> window_;
};

// Pixels of `image` inside `r` (layout units at `scale`) that differ from white.
int inkIn(const QImage& image, const graphics::Rect& r, double scale, QRgb only = 0) {
  int ink = 0;
  for (int y = static_cast<int>(r.T * scale) + 2; y < static_cast<int>(r.B * scale) - 2; ++y) {
    for (int x = static_cast<int>(r.L * scale) + 2; x < static_cast<int>(r.R * scale) - 2; ++x) {
      const QRgb p = image.pixel(x, y) & 0xFFFFFF;
      if (only != 0 ? p == only : p != 0xFFFFFF) ++ink;
    }
  }
  return ink;
}

TEST_F(WindowTest, DemoStartShowsTheSamplesAndTheSnapshotIsThePlot) {
  ui::Options options;
  options.Demo = true;
  options.DemoPoints = 0;  // taken as 100000
  options.Snapshot = dir_ + "/plot.png";
  ui::MainWindow& w = open(options);
  ASSERT_TRUE(pumpUntil([&] { return w.frameStats().frames > 2; }));
  EXPECT_EQ(w.pointCount(), 100000u);
  EXPECT_THAT(status(), StartsWith("Demo: 100000 samples. Simulated data, not device measurements."));

  // The view box writes right_view when it changes and nothing when the same view is chosen.
  QComboBox* view = child<QComboBox>("view");
  ASSERT_NE(view, nullptr);
  const ino_t first = iniInode();
  view->setCurrentIndex(1);
  Q_EMIT view->activated(1);
  EXPECT_THAT(iniText(), HasSubstr("right_view=\"snr\""));
  const ino_t second = iniInode();
  EXPECT_NE(second, first);
  Q_EMIT view->activated(1);
  EXPECT_EQ(iniInode(), second);
  view->setCurrentIndex(0);
  Q_EMIT view->activated(0);
  EXPECT_THAT(iniText(), HasSubstr("right_view=\"enu\""));

  close();
  EXPECT_FALSE(w.renderError());
  QImage png(QString::fromStdString(options.Snapshot));
  ASSERT_FALSE(png.isNull());
  const double scale = w.scale();
  const ui::MainPanes panes = ui::mainPanes(png.width() / scale, png.height() / scale, false);
  // The plan view holds the demo's RTK-fixed green dots, and each time panel its series.
  EXPECT_GT(inkIn(png, panes.trace, scale, 0x00AA00), 200);
  const graphics::Rect& r = panes.right;
  const float third = r.H() / 3;
  for (int k = 0; k < 3; ++k) {
    const graphics::Rect panel{r.L, r.T + k * third, r.R, r.T + (k + 1) * third - 6};
    EXPECT_GT(inkIn(png, panel, scale, 0x00AA00), 200) << "panel " << k;
  }
  // No temporary file was left beside the snapshot.
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2);  // the snapshot and the INI
}

TEST_F(WindowTest, PtyReceiverPositionsRecordingDisconnectAndSettingsSaved) {
  testing::SocatPty pty;
  ASSERT_TRUE(pty.Ready());
  ui::Options options;
  options.Port = pty.A();
  options.Baud = 115200;
  options.Connect = true;
  ui::MainWindow& w = open(options);
  ASSERT_TRUE(pumpUntil([&] { return logText().find("Device connected.") != std::string::npos; }))
      << status();
  EXPECT_THAT(status(), StartsWith(pty.A() + " / 115200"));

  const std::string log = testing::ReadFile(testing::TestData("nmea/gpsd_nmea-rtk.log"));
  ASSERT_FALSE(log.empty());
  const int feed = ::open(pty.B().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(feed, 0);
  auto write = [&](std::string_view part) {
    for (std::size_t off = 0; off < part.size();) {
      const ssize_t n = ::write(feed, part.data() + off, part.size() - off);
      if (n <= 0) break;
      off += static_cast<std::size_t>(n);
    }
  };
  const std::size_t half = log.find('\n', log.size() / 2) + 1;
  write(log.substr(0, half));
  ASSERT_TRUE(pumpUntil([&] { return w.pointCount() > 0 && !w.stats().LastData.IsZero(); }));
  EXPECT_THAT(status(), HasSubstr("   |   RX "));

  // Record the second half of the log.
  QPushButton* record = child<QPushButton>("record");
  ASSERT_TRUE(pumpUntil([&] { return record->isEnabled(); }));
  record->click();
  // The status line is rebuilt on the next tick.
  EXPECT_TRUE(pumpUntil([&] { return status().rfind("Recording started: a_", 0) == 0; })) << status();
  const std::string panel = child<QLabel>("livePosition")->text().toStdString();
  EXPECT_THAT(panel, HasSubstr("  Lat "));
  EXPECT_THAT(panel, HasSubstr("Recording to projects/"));
  write(log.substr(half));
  // A session that falls behind drops frames by design (possible on a loaded machine); every
  // position must arrive whenever nothing was dropped.
  ASSERT_TRUE(pumpUntil([&] {
    return w.stats().Bytes == log.size() && (w.stats().Positions == 122 || w.stats().Dropped > 0);
  })) << w.stats().Positions;
  const std::uint64_t positions = w.stats().Positions;
  record->click();
  EXPECT_TRUE(pumpUntil([&] { return status().rfind("Recording stopped.", 0) == 0; })) << status();
  std::uintmax_t recorded = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir_ + "/projects")) {
    if (e.is_regular_file()) {
      EXPECT_THAT(e.path().filename().string(), StartsWith("a_"));
      EXPECT_EQ(e.path().parent_path().filename(), "raw");
      recorded += e.file_size();
    }
  }
  EXPECT_GT(recorded, 0u);
  ::close(feed);

  child<QPushButton>("connect")->click();
  EXPECT_TRUE(pumpUntil([&] { return status() == "Disconnected. Last samples retained."; })) << status();
  EXPECT_EQ(w.pointCount(), positions);
  ASSERT_TRUE(pumpUntil([&] { return logText().find("Disconnected. Last samples retained.") != std::string::npos; }));
  EXPECT_THAT(logText(), HasSubstr("[Device] [INFO] RX "));

  close();
  // -port and -baud go into the saved connection.
  EXPECT_THAT(iniText(), HasSubstr(pty.A()));
  EXPECT_THAT(iniText(), HasSubstr("115200"));
}

TEST_F(WindowTest, TcpRelayUntilTheRelayEndsAndTheAddressOverrideIsNotSaved) {
  testing::TcpRelay relay(testing::ReadFile(testing::TestData("nmea/gpsd_nmea-rtk.log")), false);
  ASSERT_NE(relay.Port(), 0);
  ui::Options options;
  options.Input = source::InputEndpoint{.Kind = "tcpcli", .Host = "127.0.0.1", .TCPPort = relay.Port()};
  options.Connect = true;
  ui::MainWindow& w = open(options);
  ASSERT_TRUE(pumpUntil([&] { return status().rfind("Connection lost: ", 0) == 0; })) << status();
  EXPECT_EQ(w.pointCount(), w.stats().Positions);
  if (w.stats().Dropped == 0) {
    EXPECT_EQ(w.stats().Positions, 122u);
  }
  ASSERT_TRUE(pumpUntil([&] { return logText().find("Device connection lost.") != std::string::npos; }));
  close();
  EXPECT_THAT(iniText(), ::testing::Not(HasSubstr(std::to_string(relay.Port()))));
}

TEST_F(WindowTest, AFailedConnectionIsReportedAndTheWindowStaysUsable) {
  ui::Options options;
  options.Port = dir_ + "/no-such-device";
  options.Connect = true;
  ui::MainWindow& w = open(options);
  ASSERT_TRUE(pumpUntil([&] { return status().rfind("Connection failed: ", 0) == 0; })) << status();
  ASSERT_TRUE(pumpUntil([&] { return logText().find("[Device] [ERROR] Connection failed") != std::string::npos; }));
  EXPECT_TRUE(child<QPushButton>("connect")->isEnabled());
  EXPECT_EQ(w.pointCount(), 0u);
}

}  // namespace
}  // namespace korvex
