// The main window as a user meets it, rendered offscreen: starting with demo data, following a
// pty "receiver" and a TCP relay that carry a real log, recording, disconnecting, replaying real
// captures, hovering the toolbar, and closing with the settings saved and the plot written as PNG.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/config/config_file.h"
#include "internal/source/replay.h"
#include "internal/ui/app/main_layout.h"
#include "internal/ui/app/main_window.h"
#include "internal/ui/plots/fit_button.h"
#include "internal/ui/plots/signal_rules.h"
#include "internal/ui/toolbar/icon_button.h"
#include "tests/live_route.h"
#include "tests/window_harness.h"
#include "tests/support/child_process.h"
#include "tests/support/line_speed.h"
#include "tests/support/socat_pty.h"
#include "tests/support/tcp_relay.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
namespace fs = std::filesystem;

using korvex::testing::application;
using korvex::testing::pumpUntil;

// Runs `open`, which shows the modal dialog named `name`, and `drive` on that dialog once it is
// up (the dialog's own loop runs meanwhile); whether the dialog came up. `drive` closes it.
bool withDialog(const char* name, const std::function<void()>& open,
                const std::function<void(QDialog&)>& drive) {
  bool driven = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (d == nullptr || d->objectName() != name) return;
    poll.stop();
    driven = true;
    drive(*d);
    if (d->isVisible()) d->reject();  // a failed expectation must not leave it open
  });
  poll.start(20);
  open();
  poll.stop();
  return driven;
}

template <typename W>
W* in(QDialog& d, const char* name) {
  W* w = d.findChild<W*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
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
  // Opens the window connecting at start to a receiver on `port` at 115200 baud.
  ui::MainWindow& openConnected(const std::string& port) {
    ui::Options options;
    options.Port = port;
    options.Baud = 115200;
    options.Connect = true;
    return open(std::move(options));
  }
  // The event log says the device is connected, within the usual wait.
  bool deviceConnected() {
    return pumpUntil([&] { return logText().find("Device connected.") != std::string::npos; });
  }
  // Closes the window as the user would; the settings and the snapshot are written then.
  void close() {
    window_->close();
    window_->finish();
  }
  template <typename W>
  W* child(const char* name) {
    W* w = window_->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // The whole status line (the label itself may end in an ellipsis).
  std::string status() { return child<QLabel>("status")->accessibleName().toStdString(); }
  std::string livePanel() { return child<QLabel>("livePosition")->accessibleName().toStdString(); }
  std::string logText() { return child<QPlainTextEdit>("log")->toPlainText().toStdString(); }
  std::string iniText() { return testing::ReadFile(ini_); }
  ino_t iniInode() {
    struct stat st{};
    return ::stat(ini_.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  void drop(const QList<QUrl>& urls) { window_->dropFile(urls); }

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

// Pixels of `image` of colour `rgb` (alpha ignored).
int count(const QImage& image, QRgb rgb) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      n += ((image.pixel(x, y) ^ rgb) & 0xFFFFFF) == 0 ? 1 : 0;
    }
  }
  return n;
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
  // The fit buttons show the saved switches from the start: horizontal on, vertical off.
  EXPECT_TRUE(child<ui::FitButton>("fitHorizontal")->isChecked());
  EXPECT_FALSE(child<ui::FitButton>("fitVertical")->isChecked());

  // The view box writes right_view when it changes and nothing when the same view is chosen.
  QComboBox* view = child<QComboBox>("view");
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

TEST_F(WindowTest, ToolbarHoverTooltipsAndConnectionHints) {
  open({});
  ui::IconButton* demo = child<ui::IconButton>("demo");
  ui::IconButton* connect = child<ui::IconButton>("connect");
  ASSERT_TRUE(pumpUntil([&] { return demo->isVisible(); }));
  const QImage plain = demo->grab().toImage();
  QTest::mouseMove(demo, demo->rect().center());
  ASSERT_TRUE(pumpUntil([&] { return demo->hovered(); }));  // on the next tick
  const QImage hovered = demo->grab().toImage();
  EXPECT_EQ(count(plain, qRgb(221, 227, 232)), 0);
  EXPECT_GT(count(hovered, qRgb(221, 227, 232)), 100);  // the light backdrop
  QTest::mouseMove(connect, connect->rect().center());
  ASSERT_TRUE(pumpUntil([&] { return !demo->hovered() && connect->hovered(); }));

  struct Tip {
    const char* name;
    const char* text;
  };
  for (const Tip& t : {Tip{"demo", "Demo"}, Tip{"connect", "Connect device"},
                       Tip{"record", "Record / Stop recording"},
                       Tip{"plotSettings", "Settings: position origin, RT buffer, and RTKLIB tools."},
                       Tip{"statusIcon", "Disconnected"},
                       Tip{"fitHorizontal", "Fit H: keep latest time centered. Pressed = enabled."}}) {
    QWidget* w = child<QWidget>(t.name);
    QHelpEvent help(QEvent::ToolTip, w->rect().center(), w->mapToGlobal(w->rect().center()));
    QApplication::sendEvent(w, &help);
    EXPECT_TRUE(pumpUntil([&] { return QToolTip::text() == t.text; }, 2s))
        << t.name << ": " << QToolTip::text().toStdString();
  }
}

TEST_F(WindowTest, PtyReceiverLivePanelRecordingTabsAndDisconnect) {
  testing::SocatPty pty;
  ASSERT_TRUE(pty.Ready());
  ui::MainWindow& w = openConnected(pty.A());
  ASSERT_TRUE(deviceConnected()) << status();
  EXPECT_THAT(status(), StartsWith(pty.A() + " / 115200"));
  EXPECT_EQ(child<QLabel>("sidebarHelp")->text().toStdString(), "Click Record once data starts arriving.");
  EXPECT_EQ(child<ui::IconButton>("statusIcon")->text(), "Connected");

  const fs::path logPath = testing::TestData("nmea/gpsd_nmea-rtk.log");
  const std::string log = testing::ReadFile(logPath);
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

  // Record the second half of the log; the sidebar gets its tabs.
  ui::IconButton* record = child<ui::IconButton>("record");
  ASSERT_TRUE(pumpUntil([&] { return record->isEnabled(); }));
  record->click();
  EXPECT_TRUE(pumpUntil([&] { return status().rfind("Recording started: a_", 0) == 0; })) << status();
  QTabBar* tabs = child<QTabBar>("sidebarTabs");
  EXPECT_TRUE(tabs->isVisible());
  write(log.substr(half));
  ASSERT_TRUE(pumpUntil([&] {
    return w.stats().Bytes == log.size() && (w.stats().Positions == 122 || w.stats().Dropped > 0);
  })) << w.stats().Positions;

  // The live panel shows the last fix as gpsd decodes the same log.
  testing::ChildProcess gpsdecode({"sh", "-c", "exec gpsdecode < \"$0\"", logPath.string()});
  ASSERT_TRUE(gpsdecode.ok());
  ASSERT_EQ(gpsdecode.Wait(30s), 0);
  nlohmann::json tpv;
  std::istringstream out(gpsdecode.Output());
  for (std::string line; std::getline(out, line);) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_discarded() && j.value("class", "") == "TPV" && j.contains("lat")) tpv = std::move(j);
  }
  ASSERT_FALSE(tpv.is_null());
  ASSERT_TRUE(pumpUntil([&] { return livePanel().find("Fix  RTK Fixed") != std::string::npos; }))
      << livePanel();
  double lat = 0, lon = 0, height = 0;
  ASSERT_EQ(std::sscanf(livePanel().c_str(), "\r\n  Latitude  %lf°\r\n  Longitude  %lf°\r\n  Height (MSL)  %lf m",
                        &lat, &lon, &height), 3) << livePanel();
  EXPECT_NEAR(lat, tpv["lat"].get<double>(), 2e-9);
  EXPECT_NEAR(lon, tpv["lon"].get<double>(), 2e-9);
  EXPECT_NEAR(height, tpv["altMSL"].get<double>(), 1e-3);

  // The Projects tab shows the (empty) project tree and its help.
  tabs->setCurrentIndex(1);
  EXPECT_TRUE(pumpUntil([&] { return child<QTreeWidget>("projectTree")->isVisible(); }));
  EXPECT_EQ(child<QLabel>("sidebarHelp")->text().toStdString(), "Switch to PPK mode to process saved files.");
  tabs->setCurrentIndex(0);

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

  // Once the feed has been silent for 5 s the panel waits for a fix again.
  EXPECT_TRUE(pumpUntil([&] { return livePanel() == "\r\n  Waiting for a valid fix…"; }, 8s)) << livePanel();
  ::close(feed);

  child<ui::IconButton>("connect")->click();
  EXPECT_TRUE(pumpUntil([&] { return status() == "Disconnected. Last samples retained."; })) << status();
  EXPECT_EQ(w.pointCount(), positions);
  ASSERT_TRUE(pumpUntil([&] { return logText().find("Disconnected. Last samples retained.") != std::string::npos; }));
  EXPECT_THAT(logText(), HasSubstr("[Device] [INFO] RX "));

  close();
  // -port and -baud go into the saved connection.
  EXPECT_THAT(iniText(), HasSubstr(pty.A()));
  EXPECT_THAT(iniText(), HasSubstr("115200"));
}

// Signal mode on a pty receiver carrying a real u-blox log: the snapshot shows the satellites the
// session tracks where the views' rules put them, and the scroll bar keeps its clamp while the
// window narrows and widens.
TEST_F(WindowTest, SignalModeDrawsTheReceiversSatellitesAndScrollsWithinItsClamp) {
  testing::SocatPty pty;
  ASSERT_TRUE(pty.Ready());
  ui::MainWindow& w = openConnected(pty.A());
  ASSERT_TRUE(deviceConnected()) << status();
  QComboBox* view = child<QComboBox>("view");
  view->setCurrentIndex(1);
  Q_EMIT view->activated(1);
  QScrollBar* bar = child<QScrollBar>("signalScroll");
  ASSERT_TRUE(pumpUntil([&] { return bar->isVisible(); }));

  const std::string log = testing::ReadFile(testing::TestData("nmea/gpsd_ublox-zed-f9p-nmea.log"));
  ASSERT_FALSE(log.empty());
  const int feed = ::open(pty.B().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(feed, 0);
  for (std::size_t off = 0; off < log.size();) {
    const ssize_t n = ::write(feed, log.data() + off, log.size() - off);
    if (n <= 0) break;
    off += static_cast<std::size_t>(n);
  }
  const ui::WindowState& state = w.shell().state();
  ASSERT_TRUE(pumpUntil([&] { return w.stats().Bytes == log.size(); })) << w.stats().Bytes;
  // Past the 2 s after which every bar is drawn darker, well within the 10 s a used mark holds.
  pumpUntil([] { return false; }, 2500ms);
  ::close(feed);

  const std::string shot = dir_ + "/snr.png";
  ASSERT_FALSE(w.capture(shot));
  const tervik::Time now = tervik::Time::Now();
  QImage png(QString::fromStdString(shot));
  ASSERT_FALSE(png.isNull());
  const double scale = w.scale();
  auto pixel = [&](double x, double y) {
    return png.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale)) & 0xFFFFFF;
  };
  const graphics::Rect pane = ui::mainPanes(png.width() / scale, png.height() / scale, false).right;
  const float mid = (pane.T + pane.B) / 2;

  // The bars in view: each top at its C/N0 level, in its band's, age's and usage's colour.
  const auto sats = ui::snrSatellites(ui::snrDisplaySignals(state.signals, now));
  ASSERT_GT(sats.size(), 10u);
  // The source goes to a second line, lowering the plot, when the title line cannot hold it.
  auto measure = graphics::Canvas::NewOffscreen(1, 1, static_cast<float>(96 * scale));
  ASSERT_TRUE(measure);
  const float legendLeft = pane.R - 5 * (pane.W() < 360 ? 34 : 42);
  const bool oneLine = measure->TextWidth("C/N₀ (dB-Hz) · NMEA", 11) <= legendLeft - pane.L - 16;
  const double plotTop = pane.T + 34 + (oneLine ? 0 : 16), plotBottom = mid - 3 - 40;
  int bars = 0;
  double start = pane.L + 42;
  for (const ui::SnrSatellite& sat : sats) {
    const double width = ui::snrSatelliteWidth(sat.rows.size());
    if (start + width > pane.R - 8) break;
    for (std::size_t k = 0; k < sat.rows.size(); ++k) {
      const source::Signal& row = sat.rows[k];
      if (!row.Valid || row.CNR < 21) continue;  // no visible bar
      const double x = start + ui::kBarPitch * static_cast<double>(k) + 3;
      const double top = plotBottom - (std::min(row.CNR, 55.0) - 20) / 35 * (plotBottom - plotTop);
      EXPECT_EQ(pixel(x, top + 2), ui::snrBarColor(row, now)) << sat.label << " " << row.ID << " " << row.CNR;
      EXPECT_EQ(pixel(x, plotBottom - 1), ui::snrBarColor(row, now)) << sat.label << " " << row.ID;
      ++bars;
    }
    start += width;
  }
  EXPECT_GE(bars, 2);

  // A used GPS satellite's dot at its sky position, with no other dot drawn over it.
  const auto sky = ui::skySignals(state.signals, now);
  const graphics::Rect area{pane.L + 8, mid + 3 + 24, pane.L + 0.48f * pane.W(), pane.B - 4};
  const double rho = std::max(1.0f, (std::min(area.W(), area.H()) - 44) / 2);
  auto place = [&](const source::Signal& s) {
    const ui::SkyPoint p = ui::skyPosition(s.Azimuth, s.Elevation);
    return std::pair{(area.L + area.R) / 2 + p.x * rho, (area.T + area.B) / 2 + p.y * rho};
  };
  int checked = 0;
  for (std::size_t i = 0; i < sky.size(); ++i) {
    if (source::SatelliteLabel(sky[i])[0] != 'G' || !sky[i].Usage(now).second) continue;
    const auto [x, y] = place(sky[i]);
    // Later dots and their labels cover what they overlap.
    bool covered = false;
    for (std::size_t j = i + 1; j < sky.size(); ++j) {
      const auto [ox, oy] = place(sky[j]);
      covered |= std::hypot(ox - x, oy - (y - 8.5)) < 11 ||
                 (ox - 10 <= x && x <= ox + 16 && oy - 8 <= y - 8.5 && y - 8.5 <= oy + 10);
    }
    if (covered) continue;
    EXPECT_EQ(pixel(x, y - 8.5), 0x006600u) << source::SatelliteLabel(sky[i]);
    ++checked;
  }
  EXPECT_GT(checked, 0);

  // Scrolled to the end, a wider window clamps the offset to its lower limit; a narrower one
  // raises the limit and keeps the offset.
  ASSERT_TRUE(bar->isEnabled());
  const QSize size = w.size();
  auto resizeTo = [&](int width) {
    const std::uint64_t frames = w.frameStats().frames;
    w.resize(width, size.height());
    return pumpUntil([&] { return w.size().width() == width && w.frameStats().frames > frames + 1; });
  };
  ASSERT_TRUE(resizeTo(size.width() + 300));
  bar->setValue(bar->maximum());
  const int end = state.signalScroll.offset();
  ASSERT_GT(end, 0);
  ASSERT_TRUE(resizeTo(size.width() + 500));
  EXPECT_LT(state.signalScroll.maxOffset(), end);
  EXPECT_EQ(state.signalScroll.offset(), state.signalScroll.maxOffset());
  bar->setValue(bar->maximum());
  const int wideEnd = state.signalScroll.offset();
  ASSERT_TRUE(resizeTo(size.width() + 300));
  EXPECT_EQ(state.signalScroll.maxOffset(), end);
  EXPECT_EQ(state.signalScroll.offset(), wideEnd);
  EXPECT_EQ(bar->value(), state.signalScroll.offset());
  EXPECT_EQ(bar->maximum(), state.signalScroll.maxOffset());
}

TEST_F(WindowTest, TcpRelayUntilTheRelayEndsThenAModeSwitchKeepsTheOneRunAddressOut) {
  testing::TcpRelay relay(testing::ReadFile(testing::TestData("nmea/gpsd_nmea-rtk.log")), false);
  ASSERT_NE(relay.Port(), 0);
  ui::Options options;
  options.Input = source::InputEndpoint{.Kind = "tcpcli", .Host = "127.0.0.1", .TCPPort = relay.Port()};
  options.Connect = true;
  ui::MainWindow& w = open(options);
  QComboBox* mode = child<QComboBox>("workMode");
  EXPECT_EQ(mode->currentText(), "TCP");
  ASSERT_TRUE(pumpUntil([&] { return status().rfind("Connection lost: ", 0) == 0; })) << status();
  EXPECT_EQ(w.pointCount(), w.stats().Positions);
  if (w.stats().Dropped == 0) {
    EXPECT_EQ(w.stats().Positions, 122u);
  }
  ASSERT_TRUE(pumpUntil([&] { return logText().find("Device connection lost.") != std::string::npos; }));
  ASSERT_TRUE(pumpUntil([&] { return !w.shell().busy(); }));

  // Serial, then TCP again: the saved TCP settings come back, not the relay's address.
  mode->setCurrentIndex(0);
  Q_EMIT mode->activated(0);
  EXPECT_THAT(iniText(), HasSubstr("dev_type=\"serial\""));
  mode->setCurrentIndex(1);
  Q_EMIT mode->activated(1);
  EXPECT_EQ(mode->currentText(), "TCP");
  close();
  EXPECT_THAT(iniText(), HasSubstr("dev_type=\"tcpcli\""));
  EXPECT_THAT(iniText(), ::testing::Not(HasSubstr(std::to_string(relay.Port()))));
}

// The dialogs from their toolbar buttons: serial settings that reach the line, a TCP setting kept
// across work modes, a message transaction when the receiver never answers (the link drops while
// it runs), correction settings saved without a session and without the password, and plot
// settings whose failures keep the dialog open.
TEST_F(WindowTest, DialogsFromTheToolbarChangeSettingsAndActOnTheLink) {
  testing::SocatPty pty;
  ASSERT_TRUE(pty.Ready());
  ui::MainWindow& w = open({});
  auto* settings = child<ui::IconButton>("connectionSettings");
  ASSERT_TRUE(settings->isEnabled());

  ASSERT_TRUE(withDialog("connectionDialog", [&] { settings->click(); }, [&](QDialog& d) {
    in<QComboBox>(d, "port")->setEditText(QString::fromStdString(pty.A()));
    in<QComboBox>(d, "baud")->setEditText("4294967396");  // 2^32 + 100: refused, not 100
    in<QPushButton>(d, "ok")->click();
    EXPECT_TRUE(d.isVisible());
    in<QComboBox>(d, "baud")->setEditText("14400");
    in<QComboBox>(d, "dataBits")->setCurrentText("7");
    in<QComboBox>(d, "stopBits")->setCurrentText("2");
    in<QComboBox>(d, "parity")->setCurrentText("Mark");
    in<QPushButton>(d, "ok")->click();
    EXPECT_FALSE(d.isVisible());
  }));
  EXPECT_THAT(iniText(), HasSubstr("baud=14400"));
  EXPECT_THAT(iniText(), HasSubstr("parity=\"Mark\""));

  // TCP has its own settings; back on serial the serial ones are as they were.
  auto* mode = child<QComboBox>("workMode");
  mode->setCurrentIndex(1);
  Q_EMIT mode->activated(1);
  ASSERT_TRUE(withDialog("connectionDialog", [&] { settings->click(); }, [&](QDialog& d) {
    in<QLineEdit>(d, "host")->setText("192.0.2.7");
    in<QLineEdit>(d, "tcpPort")->setText("2101");
    in<QPushButton>(d, "ok")->click();
  }));
  mode->setCurrentIndex(0);
  Q_EMIT mode->activated(0);
  EXPECT_EQ(w.appConfig().TCPCLI.Port, 2101);
  ASSERT_TRUE(withDialog("connectionDialog", [&] { settings->click(); }, [&](QDialog& d) {
    EXPECT_EQ(in<QComboBox>(d, "baud")->currentText().toStdString(), "14400");
    EXPECT_EQ(in<QComboBox>(d, "parity")->currentText().toStdString(), "Mark");
    d.reject();
  }));

  // Connected with them, the line is set as chosen, as far as a pty keeps it: the pty driver
  // forces 8 data bits and clears the parity enable, which leaves mark parity's other two bits;
  // stty cannot name 14400 baud, so the rate is read back through termios2.
  child<ui::IconButton>("connect")->click();
  ASSERT_TRUE(deviceConnected()) << status();
  EXPECT_FALSE(settings->isEnabled());
  testing::ChildProcess stty({"stty", "-F", pty.A(), "-a"});
  ASSERT_EQ(stty.Wait(10s), 0);
  const std::string line = stty.Output();
  for (const char* flag : {" cstopb", " parodd", " cmspar"}) {
    EXPECT_THAT(line, HasSubstr(flag));
  }
  EXPECT_EQ(testing::LineSpeed(pty.A()), 14400u);

  // Nothing answers the poll: the dialog stays up while it runs, the request's deadline ends the
  // link, the window lets the session go, and the dialog finishes on its own copy.
  ASSERT_TRUE(withDialog("messagesDialog", [&] { child<ui::IconButton>("messages")->click(); }, [&](QDialog& d) {
    auto* poll = in<QPushButton>(d, "poll");
    ASSERT_TRUE(pumpUntil([&] { return poll->isEnabled(); }));
    poll->click();
    EXPECT_EQ(in<QLabel>(d, "status")->text().toStdString(), "Reading message settings...");
    in<QPushButton>(d, "close")->click();
    d.reject();
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(pumpUntil([&] { return in<QPushButton>(d, "close")->isEnabled(); }));
    EXPECT_TRUE(pumpUntil([&] { return !w.shell().live().connected(); }));
    EXPECT_EQ(in<QLabel>(d, "status")->text().toStdString(), "Connect a device to configure message output.");
    in<QPushButton>(d, "close")->click();
    EXPECT_FALSE(d.isVisible());
  }));
  EXPECT_THAT(logText(), HasSubstr("Device connection lost."));

  // Correction without a session: settings can be saved, never the password.
  ASSERT_TRUE(withDialog("correctionDialog", [&] { child<ui::IconButton>("correction")->click(); }, [&](QDialog& d) {
    EXPECT_EQ(in<QLabel>(d, "state")->text().toStdString(), "Connect the device first");
    EXPECT_FALSE(in<QPushButton>(d, "connect")->isEnabled());
    EXPECT_EQ(in<QLineEdit>(d, "password")->echoMode(), QLineEdit::Password);
    in<QComboBox>(d, "source")->setCurrentIndex(1);
    EXPECT_FALSE(in<QLineEdit>(d, "mountpoint")->isEnabled());
    in<QComboBox>(d, "source")->setCurrentIndex(0);
    in<QLineEdit>(d, "host")->setText("caster.example");
    in<QLineEdit>(d, "port")->setText("");
    in<QLineEdit>(d, "mountpoint")->setText("MOUNT");
    in<QLineEdit>(d, "password")->setText("s3cret-Pa55");
    in<QPushButton>(d, "save")->click();  // port 0: refused
    EXPECT_THAT(iniText(), Not(HasSubstr("caster.example")));
    in<QLineEdit>(d, "port")->setText("2101");
    in<QPushButton>(d, "save")->click();
    EXPECT_THAT(iniText(), HasSubstr("caster.example"));
    in<QPushButton>(d, "close")->click();
  }));
  EXPECT_EQ(w.appConfig().Correction.Password, "s3cret-Pa55");
  EXPECT_THAT(iniText(), Not(HasSubstr("s3cret")));

  // Plot settings: a bad buffer size keeps the dialog open; End and no automatic download save.
  ASSERT_TRUE(withDialog("plotSettingsDialog", [&] { child<ui::IconButton>("plotSettings")->click(); }, [&](QDialog& d) {
    const int start = d.height();
    in<QComboBox>(d, "origin")->setCurrentIndex(2);  // Lat/Lon/H shows the coordinate rows
    EXPECT_GT(d.height(), start);
    EXPECT_TRUE(in<QLineEdit>(d, "lat")->isVisible());
    in<QComboBox>(d, "origin")->setCurrentIndex(1);
    EXPECT_EQ(d.height(), start);
    EXPECT_FALSE(in<QLineEdit>(d, "lat")->isVisible());
    EXPECT_FALSE(in<QPushButton>(d, "getPosition")->isEnabled());
    in<QLineEdit>(d, "rtBuffer")->setText("4294967396");
    in<QPushButton>(d, "ok")->click();
    EXPECT_TRUE(d.isVisible());
    in<QLineEdit>(d, "rtBuffer")->setText("5000");
    in<QCheckBox>(d, "autoDownload")->setChecked(false);
    in<QPushButton>(d, "ok")->click();
    EXPECT_FALSE(d.isVisible());
  }));
  EXPECT_THAT(iniText(), HasSubstr("origin=\"end\""));
  EXPECT_THAT(iniText(), HasSubstr("rt_buffer_points=5000"));
  EXPECT_THAT(iniText(), HasSubstr("auto_download_ppk_core=false"));
}

TEST_F(WindowTest, AFailedConnectionIsReportedAndTheWindowStaysUsable) {
  ui::Options options;
  options.Port = dir_ + "/no-such-device";
  options.Connect = true;
  ui::MainWindow& w = open(options);
  ASSERT_TRUE(pumpUntil([&] { return status().rfind("Connection failed: ", 0) == 0; })) << status();
  ASSERT_TRUE(pumpUntil([&] { return logText().find("[Device] [ERROR] Connection failed") != std::string::npos; }));
  EXPECT_TRUE(child<ui::IconButton>("connect")->isEnabled());
  EXPECT_EQ(child<ui::IconButton>("statusIcon")->text(), "Disconnected");
  EXPECT_EQ(w.pointCount(), 0u);
}

class WindowReplayRoute : public WindowTest, public ::testing::WithParamInterface<const char*> {};

// The window's replay at 10x sees what a live receiver on a pty sees of the same file.
TEST_P(WindowReplayRoute, ReplayAtTenTimesAgreesWithTheLiveRoute) {
  const fs::path path = testing::TestData(GetParam());
  const std::string bytes = testing::ReadFile(path);
  ASSERT_FALSE(bytes.empty());
  ui::MainWindow& w = open({});
  // Anything but one local file is refused.
  drop({QUrl::fromLocalFile(QString::fromStdString(path.string())), QUrl("http://example.invalid/a.log")});
  EXPECT_TRUE(pumpUntil([&] { return status() == "Drop one NMEA/RTCM file at a time."; })) << status();
  drop({QUrl("http://example.invalid/a.log")});
  EXPECT_EQ(w.shell().state().message, "Drop one NMEA/RTCM file at a time.");

  child<QComboBox>("replaySpeed")->setCurrentIndex(5);  // 10x
  drop({QUrl::fromLocalFile(QString::fromStdString(path.string()))});
  EXPECT_THAT(w.shell().state().message, StartsWith("Opening replay: "));
  QLabel* progress = child<QLabel>("replayProgress");
  ASSERT_TRUE(pumpUntil([&] { return progress->text().contains("Finished"); }, 60s))
      << progress->text().toStdString();
  EXPECT_TRUE(progress->text().startsWith("100% · ")) << progress->text().toStdString();
  EXPECT_EQ(child<ui::IconButton>("replayPlay")->text(), "Play");
  EXPECT_FALSE(child<ui::IconButton>("record")->isVisible());
  EXPECT_EQ(w.shell().replay().status().Speed, 10);

  std::size_t livePoints = 0;
  const source::Stats live =
      testing::liveStats(bytes, w.stats().Sentences, w.stats().RTCM, &livePoints);
  EXPECT_EQ(live.Sentences, w.stats().Sentences);
  EXPECT_EQ(live.RTCM, w.stats().RTCM);
  EXPECT_EQ(live.Positions, w.stats().Positions);
  EXPECT_EQ(live.Types, w.stats().Types);
  EXPECT_EQ(livePoints, w.pointCount());
  EXPECT_EQ(live.Dropped, 0u);
  ASSERT_TRUE(pumpUntil([&] { return logText().find("[Replay] [INFO] Replay finished: ") != std::string::npos; }));
}

INSTANTIATE_TEST_SUITE_P(RealCaptures, WindowReplayRoute,
                         ::testing::Values("nmea/gpsd_ublox-zed-f9p-nmea.log",
                                           "nmea/gpsd_unicore-um621.log",
                                           "rtcm3/pygnssutils_ntrip_encode_none.bin"));

}  // namespace
}  // namespace korvex
