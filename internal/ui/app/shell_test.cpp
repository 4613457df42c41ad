// The shell as the window drives it, without widgets: work modes and the command line's one-run
// address, a live session on a pty receiver (connect, record, disconnect in the background), and
// replays of real captures (finish, restart, refusals, a file of satellite data only).
#include "internal/ui/app/shell.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tervik/receiver/test_link.h"
#include "tests/support/socat_pty.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"
#include "tests/support/wait_until.h"

namespace korvex::ui {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class ShellTest : public ::testing::Test {
 protected:
  std::unique_ptr<Shell> make(Options options) {
    return std::make_unique<Shell>(std::move(options), saved_, tmp_.path().string() + "/projects");
  }
  // Ticks `shell` every 20 ms until `done`, for at most 10 s.
  static bool tickUntil(Shell& shell, const std::function<bool()>& done) {
    return testing::WaitUntil([&] {
      shell.tick(tervik::Time::Now(), 10);
      return done();
    });
  }
  std::string events(Shell& shell) {
    for (const applog::Event& e : shell.state().eventLog.Drain()) log_ += e.String() + "\n";
    return log_;
  }

  config::AppConfig saved_ = config::defaultAppConfig();
  testing::TempDir tmp_;
  std::string log_;
};

TEST_F(ShellTest, SwitchingModeAfterAOneRunAddressBringsBackTheSavedConnection) {
  struct Case {
    const char* in;
    WorkMode to;
  };
  for (const Case c : {Case{"tcpcli://[::1]:2101", WorkMode::Serial},
                       Case{"serial://ttyS7:9600", WorkMode::TCP}}) {
    auto endpoint = source::ParseInputURI(c.in);
    ASSERT_TRUE(endpoint);
    Options options;
    options.Input = *endpoint;
    auto shell = make(options);
    EXPECT_NE(shell->workMode(), c.to);
    shell->changeWorkMode(c.to);
    EXPECT_EQ(shell->workMode(), c.to) << c.in;
    // Only the kind changed from what is saved; the one-run address is gone.
    config::AppConfig expected = saved_;
    expected.DevType = c.to == WorkMode::TCP ? "tcpcli" : "serial";
    EXPECT_TRUE(shell->appConfig() == expected) << c.in;
    EXPECT_EQ(shell->appConfig().TCPCLI.Host, "127.0.0.1");
    EXPECT_EQ(shell->appConfig().Serial.Port, "/dev/ttyUSB0");
  }
}

TEST_F(ShellTest, PPKModeRefusesConnectingAndDemoAndIsLeftByAConnectionKind) {
  auto shell = make({});
  shell->changeWorkMode(WorkMode::PPK);
  EXPECT_EQ(shell->workMode(), WorkMode::PPK);
  EXPECT_FALSE(shell->controls().connectEnabled);
  shell->toggle();
  shell->loadDemo(10);
  EXPECT_FALSE(shell->busy());
  EXPECT_TRUE(shell->state().plots.points.empty());
  EXPECT_EQ(sidebarHelpText(shell->sidebar(false)),
            "Click Import Rover… or right-click the project tree to import.");
  shell->changeWorkMode(WorkMode::Serial);  // the same kind: only PPK mode ends
  EXPECT_EQ(shell->workMode(), WorkMode::Serial);
  shell->loadDemo(0);
  EXPECT_EQ(shell->state().plots.points.size(), 100000u);
  EXPECT_EQ(shell->state().message, "Demo: 100000 samples. Simulated data, not device measurements.");
}

TEST_F(ShellTest, PtyReceiverConnectRecordAndDisconnectInTheBackground) {
  testing::SocatPty pty;
  ASSERT_TRUE(pty.Ready());
  Options options;
  options.Port = pty.A();
  options.Baud = 115200;
  auto shell = make(options);
  shell->toggle();
  EXPECT_EQ(shell->controls().connection, ConnectionState::Opening);
  EXPECT_EQ(shell->controls().connectText, "Opening...");
  EXPECT_EQ(sidebarHelpText(shell->sidebar(false)), "Opening data source…");
  ASSERT_TRUE(tickUntil(*shell, [&] { return shell->controls().connection == ConnectionState::Connected; }))
      << shell->state().message;
  EXPECT_EQ(shell->controls().connectText, "Disconnect");
  EXPECT_FALSE(shell->controls().recordEnabled);  // nothing received yet

  // While connected another connection kind is refused, PPK mode is not and the link stays.
  shell->changeWorkMode(WorkMode::TCP);
  EXPECT_EQ(shell->workMode(), WorkMode::Serial);
  shell->changeWorkMode(WorkMode::PPK);
  EXPECT_EQ(shell->controls().connection, ConnectionState::Connected);
  shell->changeWorkMode(WorkMode::Serial);
  shell->dropFiles(std::vector<std::string>{"/tmp/x.log"}, 1);
  EXPECT_EQ(shell->state().message, "Disconnect the device before opening a file.");

  const std::string log = testing::ReadFile(testing::TestData("nmea/gpsd_nmea-rtk.log"));
  tervik::receiver::testing::Peer device(::open(pty.B().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  device.Write(std::span(reinterpret_cast<const std::uint8_t*>(log.data()), log.size()));
  ASSERT_TRUE(tickUntil(*shell, [&] { return shell->state().stats.Bytes == log.size(); }));
  // The log ends on an RTK fixed position, which the session handles soon after reading it.
  EXPECT_TRUE(tickUntil(*shell, [&] { return shell->livePosition(tervik::Time::Now()).Quality == 4; }));
  EXPECT_TRUE(shell->livePosition(tervik::Time::Now().Add(5s)).ReceivedAt.IsZero());

  // Accepted plot settings with the live position as a fixed origin: the session keeps its
  // points, the display origin is the new one; connection settings wait for the disconnect.
  EXPECT_FALSE(shell->connectionSettingsAllowed());
  const std::optional<model::Geodetic> latest = shell->latestPosition();
  ASSERT_TRUE(latest);
  model::PlotOptions fixed = shell->state().settings.plot;
  fixed.Origin = "llh";
  fixed.Lat = latest->Lat;
  fixed.Lon = latest->Lon;
  fixed.H = latest->H;
  const std::size_t shown = shell->state().plots.points.size();
  shell->setPlotOptions(fixed);
  ASSERT_TRUE(shell->state().plots.displayOrigin);
  EXPECT_EQ(shell->state().plots.displayOrigin->Lat(), latest->Lat);
  EXPECT_EQ(shell->state().plots.displayOrigin->H(), latest->H);
  EXPECT_EQ(shell->state().plots.points.size(), shown);
  EXPECT_EQ(shell->appConfig().Plot.Origin, "llh");

  ASSERT_TRUE(shell->controls().recordEnabled);
  shell->toggleRecording();
  EXPECT_THAT(shell->state().message, StartsWith("Recording started: a_"));
  EXPECT_EQ(shell->controls().recordText, "Stop");
  EXPECT_TRUE(shell->sidebar(false).recordingActive);
  shell->toggleRecording();  // stops in the background
  ASSERT_TRUE(tickUntil(*shell, [&] { return shell->state().message == "Recording stopped."; }))
      << shell->state().message;
  EXPECT_EQ(shell->controls().recordText, "Record");

  const std::size_t points = shell->state().plots.points.size();
  EXPECT_GT(points, 0u);
  shell->toggle();  // closes in the background
  EXPECT_TRUE(shell->busy());
  ASSERT_TRUE(tickUntil(*shell, [&] { return !shell->busy(); }));
  EXPECT_EQ(shell->state().message, "Disconnected. Last samples retained.");
  EXPECT_EQ(shell->state().plots.points.size(), points);
  EXPECT_THAT(events(*shell), HasSubstr("[Device] [INFO] Disconnected. Last samples retained."));
  EXPECT_EQ(shell->controls().connection, ConnectionState::Disconnected);
}

TEST_F(ShellTest, ReplayFinishesRestartsAndRefusesWhatItMust) {
  auto shell = make({});
  const std::string path = testing::TestData("nmea/gpsd_ublox-zed-f9p-nmea.log").string();
  // Opened at a time past the end, paused: it reads the whole file at once.
  shell->openReplayAt(path, 1000h, "");
  EXPECT_TRUE(shell->busy());
  shell->dropFiles(std::vector<std::string>{path}, 1);
  EXPECT_EQ(shell->state().message, "A file is already loading.");
  ASSERT_TRUE(tickUntil(*shell, [&] { return shell->replay().status().Done; }));
  const ControlStates c = shell->controls();
  EXPECT_TRUE(c.replayShown);
  EXPECT_EQ(c.playLabel, "Play");
  EXPECT_THAT(c.replayProgress, ::testing::MatchesRegex("100% · [0-9ms]+s · Finished"));
  EXPECT_THAT(shell->state().message,
              StartsWith("Replay: gpsd_ublox-zed-f9p-nmea.log | position GN · NMEA "));
  EXPECT_THAT(events(*shell), HasSubstr("[Replay] [INFO] Replay finished: gpsd_ublox-zed-f9p-nmea.log"));
  EXPECT_GT(shell->state().plots.points.size(), 0u);

  // Play on a finished replay opens it again from the start, keeping its talker.
  shell->replayPlayPause();
  EXPECT_TRUE(shell->busy());
  ASSERT_TRUE(tickUntil(*shell, [&] { return !shell->busy(); }));
  EXPECT_EQ(shell->replay().status().PositionTalker, "GN");
  EXPECT_FALSE(shell->controls().replayProgress.empty());

  // Drops of anything but one local file are refused; a failed opening leaves the reason in the
  // status line.
  shell->dropFiles(std::vector<std::string>{path, path}, 2);
  EXPECT_EQ(shell->state().message, "Drop one NMEA/RTCM file at a time.");
  shell->dropFiles({}, 1);  // one item, not a local file
  EXPECT_EQ(shell->state().message, "Drop one NMEA/RTCM file at a time.");
  shell->openFile(tmp_.path().string());
  ASSERT_TRUE(tickUntil(*shell, [&] { return !shell->busy(); }));
  EXPECT_EQ(shell->state().message, "Open file failed: select a regular NMEA/RTCM file");
  EXPECT_TRUE(shell->replay().open());  // the previous replay is unaffected
  EXPECT_THAT(events(*shell), HasSubstr("[Replay] [ERROR] Open " + tmp_.path().filename().string() + " failed"));
}

TEST_F(ShellTest, AFileOfSatelliteDataOnlyShowsTheSignalView) {
  std::ifstream in(testing::TestData("nmea/gpsd_ublox-zed-f9p-nmea.log"));
  const std::string path = tmp_.path().string() + "/gsv.nmea";
  std::ofstream out(path);
  for (std::string line; std::getline(in, line);) {
    if (line.find("GSV,") != std::string::npos) out << line << "\n";
  }
  out.close();
  auto shell = make({});
  ASSERT_FALSE(shell->state().plots.signalMode);
  shell->openFile(path);
  ASSERT_TRUE(tickUntil(*shell, [&] { return shell->state().plots.signalMode; }));
  EXPECT_TRUE(shell->state().plots.points.empty());
  EXPECT_FALSE(shell->state().signals.empty());
  EXPECT_EQ(shell->appConfig().UI.RightView, "snr");
}

}  // namespace
}  // namespace korvex::ui
