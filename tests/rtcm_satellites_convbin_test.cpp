// The RTCM satellite tracker against RTKLIB's convbin on the real MSM captures: for every epoch,
// the satellites our tracker lists per constellation are the satellites convbin writes into the
// RINEX observation file for the same epoch.
//
// Epochs are matched by GPS time of day: BeiDou time runs 14 s behind GPS time and GLONASS
// epochs are Moscow time of day (UTC + 3 h, 18 leap seconds behind GPS time in these captures).
// NavIC is left out: convbin has no NavIC MSM decoder.
//
// The C/N0 bar chart on the same data: at every epoch each bar's value is the RINEX
// S-observation convbin writes for that satellite and signal, and the bar sits in the frequency
// group the observation's RINEX band digit names.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <set>
#include <string>

#include <fmt/format.h>

#include "internal/source/signals_store.h"
#include "internal/ui/plots/signal_rules.h"
#include "tervik/protocol/rtcm/msm.h"
#include "tervik/receiver/satellite_tracker.h"
#include "tests/convbin_harness.h"

namespace tervik::receiver {
namespace {

using korvex::testing::captureMessages;
using korvex::testing::readRinexObs;
using korvex::testing::runConvbin;
using korvex::testing::TempDir;

constexpr long long kDay = 86'400'000;

bool isMSM4to7(int type) { return type >= 1074 && type <= 1127 && type % 10 >= 4 && type % 10 <= 7; }

// The RINEX name of a tracked satellite, or empty for systems convbin does not decode.
std::string rinexName(const Satellite& s) {
  if (s.Constellation == "GPS") return fmt::format("G{:02d}", s.ID);
  if (s.Constellation == "GLO") return fmt::format("R{:02d}", s.ID);
  if (s.Constellation == "GAL") return fmt::format("E{:02d}", s.ID);
  if (s.Constellation == "BDS") return fmt::format("C{:02d}", s.ID);
  if (s.Constellation == "QZSS") return fmt::format("J{:02d}", s.ID - 192);
  if (s.Constellation == "SBAS") return fmt::format("S{:02d}", s.ID - 100);
  return "";
}

long long gpsMillisecondOfDay(const rtcm::MSMMessage& m) {
  if (m.Constellation == "GLO") return (m.RawEpoch - 3 * 3'600'000LL + 18'000 + kDay) % kDay;
  if (m.Constellation == "BDS") return (m.RawEpoch + 14'000LL) % kDay;
  return m.RawEpoch % kDay;
}

TEST(RTCMSatellitesConvbin, SatellitesPerEpochMatchConvbin) {
  for (const std::string name : {"swift_week-rollover-STR24.rtcm3", "pygnssutils_ntrip_encode_none.bin",
                                 "pygnssutils_pygpsdata-rtcm3.log"}) {
    SCOPED_TRACE(name);
    std::vector<rtcm::RTCMMessage> msm;
    for (auto& m : captureMessages(name)) {
      if (isMSM4to7(m.Type)) msm.push_back(std::move(m));
    }
    ASSERT_FALSE(msm.empty());

    // Ours: the constellation's in-view set after the last message of each epoch.
    auto tracker = SatelliteTracker::New({.Source = Protocol::RTCM, .MaxAge = std::chrono::hours(1)});
    ASSERT_TRUE(tracker);
    std::map<long long, std::map<std::string, std::set<std::string>>> ours;  // epoch -> system -> sats
    for (const auto& m : msm) {
      const Time at = Time::Now();
      ASSERT_FALSE((*tracker)->Update(Frame{.Protocol = Protocol::RTCM, .Data = m.Data, .Timestamp = at}));
      auto parsed = rtcm::ParseMSM(&m);
      ASSERT_TRUE(parsed);
      std::set<std::string>& sats = ours[gpsMillisecondOfDay(*parsed)][parsed->Constellation];
      sats.clear();
      for (const Satellite& s : (*tracker)->Snapshot(at).InView) {
        if (s.Constellation == parsed->Constellation) sats.insert(rinexName(s));
      }
    }

    TempDir dir;
    auto files = runConvbin(dir, msm);
    ASSERT_TRUE(files) << "convbin failed";
    const auto rinex = readRinexObs(files->obs);
    int epochs = 0;
    for (const auto& [epoch, systems] : ours) {
      std::set<std::string> mine, theirs;
      for (const auto& [system, sats] : systems) mine.insert(sats.begin(), sats.end());
      auto it = rinex.epochs.find(epoch);
      if (it != rinex.epochs.end()) {
        for (const auto& [sat, obs] : it->second) {
          if (!obs.empty()) theirs.insert(sat);
        }
      }
      EXPECT_EQ(mine, theirs) << "epoch " << epoch;
      ++epochs;
    }
    EXPECT_EQ(epochs, static_cast<int>(rinex.epochs.size()));
    std::cout << name << ": " << epochs << " epochs compared\n";
  }
}

// The bar chart's frequency group of a RINEX band digit: F1 L1/E1/B1, F2 L2/E5b/B2, F3 L5/E5a/B2a,
// F4 L6/E6/B3.
int bandGroup(char system, char digit) {
  switch (digit) {
    case '1': return 1;
    case '2': return system == 'C' ? 1 : 2;  // BeiDou's band 2 is B1I
    case '5': return 3;
    case '6': return 4;
    case '7': case '8': return 2;
    default: return 0;
  }
}

TEST(RTCMSatellitesConvbin, BarValuesAndBandsMatchRinexSignalStrength) {
  const std::string name = "swift_week-rollover-STR24.rtcm3";
  std::vector<rtcm::RTCMMessage> msm;
  for (auto& m : captureMessages(name)) {
    if (isMSM4to7(m.Type)) msm.push_back(std::move(m));
  }
  ASSERT_FALSE(msm.empty());
  TempDir dir;
  auto files = runConvbin(dir, msm);
  ASSERT_TRUE(files) << "convbin failed";
  const auto rinex = readRinexObs(files->obs);

  // The bars after the last message of each epoch, by epoch: satellite and code -> (value, group).
  korvex::source::signalStore store;
  std::map<long long, std::map<std::string, std::pair<double, int>>> bars;
  auto takeBars = [&](long long epoch) {
    const Time now = Time::Now();
    auto [rows, inventory] = store.snapshot(now);
    auto& shown = bars[epoch];
    shown.clear();
    for (const korvex::source::Signal& row : korvex::ui::snrDisplaySignals(rows, now)) {
      shown[korvex::source::SatelliteLabel(row) + " " + row.Code] = {row.CNR, korvex::ui::snrFrequency(row)};
    }
  };
  std::optional<long long> epoch;
  for (const auto& m : msm) {
    auto parsed = rtcm::ParseMSM(&m);
    ASSERT_TRUE(parsed);
    const long long at = gpsMillisecondOfDay(*parsed);
    if (epoch && *epoch != at) takeBars(*epoch);
    epoch = at;
    const Time now = Time::Now();
    store.update(Frame{.Protocol = Protocol::RTCM, .Data = m.Data, .Timestamp = now});
    store.rtcm(m, std::cref(*parsed), now);
  }
  takeBars(*epoch);

  int epochs = 0, compared = 0, held = 0;
  std::set<std::string> seen;  // satellite and code of every earlier epoch
  for (const auto& [at, shown] : bars) {
    auto it = rinex.epochs.find(at);
    ASSERT_NE(it, rinex.epochs.end()) << "epoch " << at;
    for (const auto& [key, bar] : shown) {
      const std::string sat = key.substr(0, 3), code = key.substr(4);
      auto obs = it->second.find(sat);
      const bool inRinex = obs != it->second.end() && obs->second.contains("S" + code);
      if (!inRinex) {
        // A satellite that left this epoch keeps its last bar while it is fresh.
        EXPECT_TRUE(seen.contains(key)) << "epoch " << at << ": bar " << key << " not in RINEX";
        ++held;
        continue;
      }
      EXPECT_NEAR(bar.first, obs->second.at("S" + code), 0.0005) << "epoch " << at << " " << key;
      EXPECT_EQ(bar.second, bandGroup(sat[0], code[0])) << key;
      ++compared;
    }
    for (const auto& [key, bar] : shown) seen.insert(key);
    ++epochs;
  }
  EXPECT_GT(compared, 1000);
  std::cout << name << ": " << epochs << " epochs, " << compared << " bars equal to RINEX S-observations, "
            << held << " bars held from an earlier epoch\n";
}

}  // namespace
}  // namespace tervik::receiver
