// The capture tool against a pseudo-terminal standing in for the receiver: real logs are written
// into one end at a steady pace while the tool captures from the other, and its report is checked
// against an independent count of what the log holds.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tervik/protocol/nmea/gga.h"
#include "tests/support/child_process.h"
#include "tests/support/socat_pty.h"
#include "tests/support/test_data.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using namespace std::chrono_literals;

// What the log holds, counted line by line: checksummed sentences per address field, and GGA
// sentences that make usable positions.
struct Expected {
  std::map<std::string, std::uint64_t> types;
  std::uint64_t positions = 0;
};

Expected countLines(const std::string& log) {
  Expected e;
  std::size_t begin = 0;
  for (std::size_t lf = log.find('\n'); lf != std::string::npos; begin = lf + 1, lf = log.find('\n', begin)) {
    std::string line = log.substr(begin, lf - begin);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.size() < 6 || line[0] != '$' || line[line.size() - 3] != '*') continue;
    unsigned sum = 0;
    for (std::size_t i = 1; i + 3 < line.size(); ++i) sum ^= static_cast<unsigned char>(line[i]);
    if (std::stoul(line.substr(line.size() - 2), nullptr, 16) != sum) continue;
    const std::string address = line.substr(1, line.find(',') - 1);
    ++e.types[address];
    if (address.size() == 5 && address.substr(2) == "GGA" && tervik::nmea::Position(line)) ++e.positions;
  }
  return e;
}

// A receiver on a pseudo-terminal: the test writes into one end, the tool reads the other.
class PtyPair {
 public:
  bool ready() const { return cable_.Ready(); }
  std::string Device() const { return cable_.A(); }
  std::string Port() const { return cable_.B(); }
  void Vanish() { cable_.Cut(); }

  // Writes `data` into the device end in 2 KiB pieces, 10 ms apart (about 200 kB/s, still far more
  // than the line's 115200 baud, yet slow enough for a sanitizer build sharing the machine).
  bool Feed(const std::string& data) {
    std::ofstream dev(Device(), std::ios::binary);
    for (std::size_t i = 0; dev && i < data.size(); i += 2048) {
      dev.write(data.data() + i, static_cast<std::streamsize>(std::min<std::size_t>(2048, data.size() - i)));
      dev.flush();
      std::this_thread::sleep_for(10ms);
    }
    return static_cast<bool>(dev);
  }

 private:
  testing::SocatPty cable_;
};

struct Capture {
  std::optional<int> status;
  std::string output;
};

Capture runTool(std::vector<std::string> args,
                const std::function<void(ChildProcess&)>& meanwhile = {}) {
  args.insert(args.begin(), SONDREL_PATH);
  ChildProcess tool(args);
  EXPECT_TRUE(tool.ok());
  if (meanwhile) meanwhile(tool);
  Capture c;
  c.status = tool.Wait(20s);
  c.output = tool.Output();
  return c;
}

TEST(Sondrel, ReportsWhatARealLogHolds) {
  for (const char* name : {"gpsd_nmea-rtk.log", "gpsd_gpsdf.log", "gpsd_ublox-zed-f9p-nmea.log"}) {
    SCOPED_TRACE(name);
    PtyPair pty;
    ASSERT_TRUE(pty.ready());
    const std::string log = testing::ReadFile(testing::TestData(std::string("nmea/") + name));
    const fs::path out = fs::path(pty.Port()).parent_path() / "report.json";
    Capture c = runTool({"-port", pty.Port(), "-baud", "115200", "-duration", "2500ms", "-out", out.string()},
                        [&](ChildProcess& tool) {
                          ASSERT_TRUE(tool.WaitForOpen(pty.Port(), 10s));
                          EXPECT_TRUE(pty.Feed(log));
                        });
    ASSERT_FALSE(c.output.empty());
    EXPECT_EQ(c.output.back(), '\n');
    EXPECT_EQ(testing::ReadFile(out), c.output.substr(0, c.output.size() - 1));

    auto report = nlohmann::ordered_json::parse(c.output);
    std::vector<std::string> keys;
    for (const auto& item : report.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"Port", "Baud", "Duration", "Stats"}));
    EXPECT_EQ(report["Duration"], "2.5s");
    EXPECT_EQ(report["Baud"], 115200);
    const auto& stats = report["Stats"];
    const Expected want = countLines(log);
    EXPECT_EQ(stats["Bytes"], log.size());
    const auto types = stats["Types"].get<std::map<std::string, std::uint64_t>>();
    EXPECT_EQ(types, want.types);
    EXPECT_EQ(stats["Positions"], want.positions);
    EXPECT_EQ(stats["Dropped"], 0);
    EXPECT_EQ(stats["Connected"], false);
    EXPECT_EQ(c.status, want.positions > 0 ? 0 : 2);
  }
}

TEST(Sondrel, DeviceVanishingMidCaptureStillReports) {
  PtyPair pty;
  ASSERT_TRUE(pty.ready());
  Capture c = runTool({"-port", pty.Port(), "-duration", "1s"}, [&](ChildProcess& tool) {
    ASSERT_TRUE(tool.WaitForOpen(pty.Port(), 10s));
    pty.Feed(testing::ReadFile(testing::TestData("nmea/gpsd_nmea-rtk.log")));
    pty.Vanish();
  });
  auto report = nlohmann::json::parse(c.output);
  EXPECT_GT(report["Stats"]["Positions"], 0);
  const std::string error = report["Stats"]["Error"];
  EXPECT_FALSE(error.empty());
  EXPECT_NE(error, "context canceled");
  EXPECT_EQ(c.status, 2);
}

TEST(Sondrel, QuietDeviceOpenFailuresAndBadOptions) {
  PtyPair pty;
  ASSERT_TRUE(pty.ready());
  Capture quiet = runTool({"-port", pty.Port(), "-duration", "0"});
  auto report = nlohmann::json::parse(quiet.output);
  EXPECT_EQ(report["Stats"]["Bytes"], 0);
  EXPECT_TRUE(report["Stats"]["Types"].empty());
  EXPECT_EQ(report["Stats"]["LastData"], "0001-01-01T00:00:00Z");
  EXPECT_EQ(quiet.status, 2);

  struct Case {
    std::vector<std::string> args;
    int status;
  };
  for (const Case& c : {Case{{"-port", "/dev/korvex-no-such-port", "-duration", "0"}, 1},
                        Case{{"-port", pty.Port(), "-baud", "0"}, 1},
                        Case{{"-nosuchflag"}, 2},
                        Case{{"-duration", "soon"}, 2},
                        Case{{"-h"}, 0}}) {
    Capture r = runTool(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_TRUE(r.output.empty()) << c.args[0];
  }

  // A report file that cannot be written: the report is printed, then the failure.
  Capture blocked = runTool({"-port", pty.Port(), "-duration", "0", "-out", "/proc/korvex/r.json"});
  EXPECT_FALSE(blocked.output.empty());
  EXPECT_EQ(blocked.status, 1);
}

}  // namespace
}  // namespace korvex
