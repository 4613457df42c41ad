// Every NMEA log and RTCM capture in testdata replayed to its end, and its first quarter, half and
// three quarters too, compared with the views kept in tests/replay_views: the signal rows, the
// satellite inventory, the counters and the plotted points that a session builds from the frames.
// The frame handling of a session is tuned for speed; this keeps what it shows exactly as it was.
//
// Times are written relative to the last data time, which is where a replay's clock stands.
// The kept views are the SHA-256 of each text (digests.txt). To write them anew after an intended
// change of what a session shows:
//   KORVEX_WRITE_REPLAY_VIEWS=1 ./korvex_replay_views_test
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/model/plot_options.h"
#include "internal/source/replay.h"
#include "tervik/crypto/sha256.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kFixtures = KORVEX_REPLAY_VIEWS;

std::string digest(const std::string& text) {
  tervik::SHA256 h;
  h.Add(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return h.Hex();
}

// Nanoseconds from `t` to the replay clock's `now`; "-" for an unset time.
std::string before(const tervik::Time& now, const tervik::Time& t) {
  return t.IsZero() ? "-" : fmt::format("{}", now.Sub(t).count());
}

void writeSatellites(std::string& out, const char* name, const std::vector<tervik::receiver::Satellite>& list) {
  out += fmt::format("{} {}\n", name, list.size());
  for (const auto& s : list) {
    out += fmt::format("  {}|{}|{}|{}|{}|{}\n", s.Key, s.Constellation, s.ID, s.RawID, s.Talker, s.SystemID);
  }
}

// The text of everything a replay shows but its log lines.
std::string viewText(const source::FileSnapshot& snap) {
  const source::Stats& st = snap.Stats;
  const tervik::Time& now = st.LastData;
  std::string out = fmt::format("stats {} {} {} {} {} {} {} {} {} {} {} {:?}\n", st.Bytes, st.Sentences, st.Invalid,
                                st.Rejected, st.Positions, st.UnusableGGA, st.LastUTC, st.Quality, st.Satellites,
                                st.RTCM, st.BXF, st.Error);
  for (const auto& [type, n] : st.Types) out += fmt::format("type {} {}\n", type, n);
  out += fmt::format("points {}\n", snap.Points.size());
  for (const model::Point& p : snap.Points) {
    out += fmt::format("  {} {} {} {} {}", p.T, p.E, p.N, p.U, p.Quality);
    if (p.Position) out += fmt::format(" {} {} {}", p.Position->Lat, p.Position->Lon, p.Position->H);
    out += "\n";
  }
  out += fmt::format("signals {}\n", snap.Signals.size());
  for (const source::Signal& r : snap.Signals) {
    out += fmt::format("  {}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}\n", r.Frozen, r.Source, r.System,
                       r.Satellite, r.ID, r.Label, r.SignalID, r.Code, r.Band, r.CNR, r.Valid, before(now, r.Updated),
                       r.Elevation, r.Azimuth, r.SkyValid, r.Used, before(now, r.UsageUpdated));
  }
  const tervik::receiver::SatelliteSnapshot& inv = snap.Inventory;
  out += fmt::format("inventory {} {} {} {} {} {} {} {}\n", static_cast<int>(inv.Source), inv.InViewCount,
                     inv.UsedCount, inv.InViewAvailable, inv.UsedAvailable, inv.StationID, inv.HasStationID,
                     inv.InView.size());
  writeSatellites(out, "inview", inv.InView);
  writeSatellites(out, "used", inv.Used);
  return out;
}

// Replays `path` to its end as fast as it can be read.
std::string replayed(const fs::path& path) {
  auto replay = source::OpenReplayAt(path.string(), model::DefaultPlotOptions(), std::chrono::hours(100000), "", false);
  if (!replay) return "error " + replay.error().Text() + "\n";
  for (int waited = 0; waited < 6000; ++waited) {
    std::this_thread::sleep_for(10ms);
    auto [snap, status] = (*replay)->Snapshot();
    if (status.Done) return viewText(snap) + "replay error " + status.Error + "\n";
  }
  return "replay did not finish\n";
}

TEST(ReplayViews, EveryCaptureShowsWhatItShowedBefore) {
  testing::TempDir dir;
  std::map<std::string, std::string> digests;  // "<folder>/<file> <quarter>" -> digest
  for (const fs::path& file : testing::CaptureFiles()) {
    const std::string bytes = testing::ReadFile(file);
    const std::string name = file.parent_path().filename().string() + "/" + file.filename().string();
    for (int quarter = 1; quarter <= 4; ++quarter) {
      const fs::path part = dir.path() / fmt::format("part{}", quarter);
      std::ofstream(part, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() * quarter / 4));
      digests[fmt::format("{} {}/4", name, quarter)] = digest(replayed(part));
    }
  }
  ASSERT_GT(digests.size(), 40u);

  const fs::path kept = kFixtures / "digests.txt";
  if (std::getenv("KORVEX_WRITE_REPLAY_VIEWS")) {
    std::ofstream out(kept);
    for (const auto& [key, value] : digests) out << key << " " << value << "\n";
    GTEST_SKIP() << "wrote " << kept;
  }
  std::map<std::string, std::string> expected;
  std::ifstream in(kept);
  ASSERT_TRUE(in) << "missing " << kept;
  for (std::string key, quarter, value; in >> key >> quarter >> value;) expected[key + " " + quarter] = value;
  for (const auto& [key, value] : digests) EXPECT_EQ(value, expected[key]) << key;
  EXPECT_EQ(digests.size(), expected.size());
}

}  // namespace
}  // namespace korvex
