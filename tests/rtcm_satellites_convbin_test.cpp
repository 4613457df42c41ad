// The RTCM satellite tracker against RTKLIB's convbin on the real MSM captures: for every epoch,
// the satellites our tracker lists per constellation are the satellites convbin writes into the
// RINEX observation file for the same epoch.
//
// Epochs are matched by GPS time of day: BeiDou time runs 14 s behind GPS time and GLONASS
// epochs are Moscow time of day (UTC + 3 h, 18 leap seconds behind GPS time in these captures).
// NavIC is left out: convbin has no NavIC MSM decoder.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <set>
#include <string>

#include <fmt/format.h>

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

}  // namespace
}  // namespace tervik::receiver
