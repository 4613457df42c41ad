// The RTCM message decoder against RTKLIB's convbin on the real captures: convbin turns selected
// frames into RINEX observation and navigation files, and the test compares them per epoch,
// satellite and signal with what our decoder reads from the same frames.
//
// Where the two differ on purpose only what means the same is compared:
// - RINEX prints C/N0 with three decimals: MSM6/7's 1/16 dB-Hz steps are compared to 0.0005.
// - convbin knows fewer MSM signals than our tables and keeps a limited number per system; cells
//   whose observation code its RINEX header does not list are counted, not compared.
// - convbin has no NavIC MSM decoder; NavIC cells are not compared.
// - Epochs are matched by GPS time of day: convbin places a capture in a week of its own choosing,
//   and our summaries tie epochs to the current week.
// - 1004 signals are compared by frequency (first and second C/L/S columns), since RINEX names
//   the tracking mode and the message carries only its indicator.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/rtcm/decode.h"
#include "tervik/base/strconv.h"
#include "tervik/base/strings.h"
#include "tervik/protocol/rtcm/crc24q.h"
#include "tervik/protocol/rtcm/parser.h"
#include "tervik/protocol/rtcm/systems.h"
#include "tests/convbin_harness.h"
#include "tests/support/test_data.h"

namespace korvex::rtcm {
namespace {

namespace fs = std::filesystem;
using korvex::testing::captureMessages;
using korvex::testing::NavRecord;
using korvex::testing::readRinexNav;
using korvex::testing::readRinexObs;
using korvex::testing::RinexObs;
using korvex::testing::runConvbin;
using korvex::testing::TempDir;
using tervik::rtcm::RTCMMessage;

constexpr double kLightMillisecond = 299792.458;  // metres

// ---- our side --------------------------------------------------------------------------------

struct Mismatches {
  std::vector<std::string> lines;
  int compared = 0;
  void add(std::string s) { lines.push_back(std::move(s)); }
  std::string text() const {
    std::string t;
    for (std::size_t i = 0; i < lines.size() && i < 40; ++i) t += lines[i] + "\n";
    if (lines.size() > 40) t += fmt::format("... and {} more\n", lines.size() - 40);
    return t;
  }
};

bool close(double ours, double theirs, double tolerance) { return std::fabs(ours - theirs) <= tolerance; }

bool closeRelative(double ours, double theirs) {
  return std::fabs(ours - theirs) <= 1e-11 * std::max(std::fabs(ours), std::fabs(theirs)) + 1e-300;
}

char systemLetter(int gnssID) {
  static constexpr char kLetters[] = {'G', 'R', 'E', 'S', 'J', 'C', 'I'};
  return gnssID >= 0 && gnssID <= 6 ? kLetters[gnssID] : '?';
}

// The RINEX name of MSM satellite slot `id`.
std::string rinexSatellite(int gnssID, int id) {
  // SBAS slots count from PRN 120, which RINEX writes as S20.
  return fmt::format("{}{:02d}", systemLetter(gnssID), gnssID == 3 ? id + 19 : id);
}

// The GPS time of day of an MSM epoch, in milliseconds.
long long msmGPSMillisecondOfDay(const MSMHeader& h) {
  long long ms = h.Epoch;
  if (h.GNSSID == 5) ms += 14'000;
  if (h.GNSSID == 1) ms += -10'800'000 + 18'000;
  return ((ms % 86'400'000) + 86'400'000) % 86'400'000;
}

struct CellCounts {
  int compared = 0;
  int notInRinexHeader = 0;
  int navic = 0;
};

// Compares every MSM of `messages` with convbin's RINEX observations of the same frames.
void compareMSM(const std::string& capture, const std::vector<RTCMMessage>& messages, const RinexObs& rinex,
                Mismatches& bad, CellCounts& counts) {
  // Our cells per (epoch, satellite): observation type -> (value, message number); and our
  // satellites and signals per (epoch, system).
  struct Value {
    double value;
    int message;
  };
  std::map<long long, std::map<std::string, std::map<std::string, Value>>> ours;
  std::map<std::pair<long long, char>, std::set<std::string>> oursBySystem;
  for (RTCMMessage m : messages) {
    const Decoded d = DecodeSignalMessage(&m);
    if (!d.Record || !std::holds_alternative<MSMData>(*d.Record)) continue;
    const MSMData& msm = std::get<MSMData>(*d.Record);
    const MSMHeader& h = msm.Header;
    if (h.GNSSID == 6) {
      counts.navic += h.NumCells;
      continue;
    }
    const int level = m.Type % 10;
    const bool wide = level >= 6;
    const long long key = msmGPSMillisecondOfDay(h);
    const char sys = systemLetter(h.GNSSID);
    const auto& listed = rinex.types.contains(sys) ? rinex.types.at(sys) : std::vector<std::string>{};
    std::size_t cell = 0;  // index into msm.Signals, which lists the set cells in order
    for (std::size_t s = 0; s < msm.Satellites.size(); ++s) {
      const MSMSatellite& sat = msm.Satellites[s];
      const std::string satName = rinexSatellite(h.GNSSID, sat.ID);
      for (std::size_t j = 0; j < static_cast<std::size_t>(h.NumSignals); ++j) {
        const std::size_t bit = s * static_cast<std::size_t>(h.NumSignals) + j;
        if (!((h.CellMask[bit / 8] >> (bit % 8)) & 1)) continue;
        const MSMSignal& sig = msm.Signals[cell++];
        const std::string code = tervik::rtcm::SignalCode(tervik::rtcm::SystemForGNSSID(static_cast<std::uint8_t>(h.GNSSID)),
                                                         static_cast<std::uint8_t>(sig.Type));
        if (code.empty() || std::find(listed.begin(), listed.end(), "C" + code) == listed.end()) {
          ++counts.notInRinexHeader;
          continue;
        }
        auto& obs = ours[key][satName];
        const bool rangeValid = sat.RangeInteger != 255 && sig.Pseudorange != (wide ? -524288 : -16384);
        if (rangeValid) {
          const double fine = sig.Pseudorange * std::ldexp(1.0, wide ? -29 : -24);
          obs["C" + code] = {(sat.RangeInteger + sat.RangeModulo + fine) * kLightMillisecond, m.Type};
        }
        const double cn = sig.CNR;
        if (cn > 0) obs["S" + code] = {cn, m.Type};
        if (rangeValid || cn > 0) oursBySystem[{key, sys}].insert(satName + " " + code);
      }
    }
  }

  for (const auto& [key, sats] : ours) {
    const std::string when = fmt::format("{:02d}:{:02d}:{:06.3f}", key / 3'600'000, key / 60'000 % 60, key % 60'000 / 1000.0);
    auto epoch = rinex.epochs.find(key);
    if (epoch == rinex.epochs.end()) {
      bad.add(fmt::format("{}: MSM epoch {} (GPS time of day) missing from RTKLIB's RINEX", capture, when));
      continue;
    }
    for (const auto& [sat, values] : sats) {
      auto theirs = epoch->second.find(sat);
      for (const auto& [type, v] : values) {
        const double value = v.value;
        const std::string what = fmt::format("{}: RTCM {} epoch {} {} {}", capture, v.message, when, sat, type);
        if (theirs == epoch->second.end() || !theirs->second.contains(type)) {
          bad.add(fmt::format("{}: ours {:.3f}, RTKLIB has none", what, value));
          continue;
        }
        const double t = theirs->second.at(type);
        // Pseudoranges to 1 mm; C/N0 to the rounding of RINEX's three decimals.
        const bool ok = type[0] == 'C' ? close(value, t, 0.001) : close(value, t, 0.0005 + 1e-9);
        if (!ok) bad.add(fmt::format("{}: ours {:.4f} vs RTKLIB {:.4f}", what, value, t));
        ++counts.compared;
      }
    }
  }
  // Satellites and signals per epoch and system: everything RTKLIB lists we list too.
  for (const auto& [key, sats] : rinex.epochs) {
    for (const auto& [sat, values] : sats) {
      for (const auto& [type, value] : values) {
        if (type[0] != 'C' && type[0] != 'S') continue;
        const std::string code = type.substr(1);
        auto mine = oursBySystem.find({key, sat[0]});
        if (mine == oursBySystem.end() || !mine->second.contains(sat + " " + code)) {
          bad.add(fmt::format("{}: RTKLIB epoch {} ms of day has {} {} = {}, ours not", capture, key, sat, type, value));
        }
      }
    }
  }
}

// ---- tests -----------------------------------------------------------------------------------

bool isMSM(int type) { return msmLevel(type) != 0; }

std::vector<RTCMMessage> select(const std::vector<RTCMMessage>& all, auto keep) {
  std::vector<RTCMMessage> out;
  for (const auto& m : all) {
    if (keep(m.Type)) out.push_back(m);
  }
  return out;
}

class ConvbinTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()) << "no temporary folder"; }
  TempDir dir_;
};

TEST_F(ConvbinTest, MSMObservationsMatchPerEpochSatelliteAndSignal) {
  struct Capture {
    std::string name;
    int minCompared;
  };
  const Capture captures[] = {
      {"swift_week-rollover-STR24.rtcm3", 100000},  // MSM4 G/R/E/J/C across a week boundary
      {"pygnssutils_ntrip_encode_none.bin", 3000},  // MSM7 G/R/E/C
      {"pyrtcm_NTRIP-USCL00CHL0.log", 100},         // MSM6 and MSM7 of every system
      {"pygnssutils_pygpsdata-rtcm3.log", 10000},   // MSM7 G/R/E/C of a u-blox base
  };
  for (const Capture& c : captures) {
    const auto all = captureMessages(c.name);
    const auto msm = select(all, [](int t) { return isMSM(t) || t == 1005 || t == 1006; });
    auto files = runConvbin(dir_, msm);
    ASSERT_TRUE(files) << "convbin (RTKLIB, scripts/setup.sh installs it) failed on " << c.name;
    const RinexObs rinex = readRinexObs(files->obs);
    ASSERT_FALSE(rinex.epochs.empty()) << c.name;
    Mismatches bad;
    CellCounts counts;
    compareMSM(c.name, select(msm, isMSM), rinex, bad, counts);
    EXPECT_TRUE(bad.lines.empty()) << bad.lines.size() << " mismatches:\n" << bad.text();
    EXPECT_GE(counts.compared, c.minCompared) << c.name;
    std::cout << fmt::format("{}: {} RINEX epochs, {} values compared, {} cells in signals RTKLIB's header lacks, "
                             "{} NavIC cells\n",
                             c.name, rinex.epochs.size(), counts.compared, counts.notInRinexHeader, counts.navic);
  }
}

// A copy of a frame with its synchronous-GNSS bit cleared and the CRC redone, so that convbin
// closes the epoch on it instead of waiting for messages that were filtered out.
RTCMMessage lastOfEpoch(RTCMMessage m) {
  m.Data[9] &= static_cast<std::uint8_t>(~0x02u);  // frame bit 78
  const std::uint32_t crc = tervik::rtcm::Rtk_CRC24q(std::span<const std::uint8_t>(m.Data).first(m.Data.size() - 3));
  m.Data[m.Data.size() - 3] = static_cast<std::uint8_t>(crc >> 16);
  m.Data[m.Data.size() - 2] = static_cast<std::uint8_t>(crc >> 8);
  m.Data[m.Data.size() - 1] = static_cast<std::uint8_t>(crc);
  return m;
}

TEST_F(ConvbinTest, Legacy1004MatchesPerSatelliteAndFrequency) {
  const auto all = captureMessages("pyrtcm_NTRIP-USCL00CHL0.log");
  std::vector<RTCMMessage> frames;
  for (const auto& m : select(all, [](int t) { return t == 1004; })) frames.push_back(lastOfEpoch(m));
  ASSERT_EQ(frames.size(), 1u);
  auto files = runConvbin(dir_, frames);
  ASSERT_TRUE(files);
  const RinexObs rinex = readRinexObs(files->obs);
  ASSERT_EQ(rinex.epochs.size(), 1u);
  const auto& types = rinex.types.at('G');
  ASSERT_EQ(types.size(), 6u) << "expected one C, L and S column per frequency";

  RTCMMessage m = frames[0];
  const Decoded d = DecodeRTCMMessage(&m);
  ASSERT_FALSE(d.Err) << d.Err.Text();
  const ObservationData& obs = std::get<ObservationData>(*d.Record);
  const auto& epoch = rinex.epochs.begin()->second;
  EXPECT_EQ(static_cast<long long>(obs.Time.Unix() % 86400) * 1000, rinex.epochs.begin()->first);

  Mismatches bad;
  std::set<std::string> oursSats;
  for (int i = 0; i < obs.N; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const std::string sat = fmt::format("G{:02d}", obs.SatID[k]);
    oursSats.insert(sat);
    auto theirs = epoch.find(sat);
    if (theirs == epoch.end()) {
      bad.add(fmt::format("1004 {}: missing from RTKLIB's RINEX", sat));
      continue;
    }
    for (int f = 0; f < 2; ++f) {
      const auto fi = static_cast<std::size_t>(f);
      const struct {
        std::string type;
        double ours;
        double tolerance;
      } values[] = {
          {types[3 * fi], obs.P[k][fi], 0.001},
          {types[3 * fi + 1], obs.L[k][fi], 0.001},
          {types[3 * fi + 2], obs.SNR[k][fi], 1e-9},
      };
      for (const auto& v : values) {
        const auto it = theirs->second.find(v.type);
        const double t = it == theirs->second.end() ? 0 : it->second;
        if (!close(v.ours, t, v.tolerance)) bad.add(fmt::format("1004 {} {}: ours {:.4f} vs RTKLIB {:.4f}", sat, v.type, v.ours, t));
        ++bad.compared;
      }
    }
  }
  for (const auto& [sat, values] : epoch) {
    if (!oursSats.contains(sat)) bad.add(fmt::format("1004 {}: in RTKLIB's RINEX, not ours", sat));
  }
  EXPECT_TRUE(bad.lines.empty()) << bad.text();
  EXPECT_EQ(bad.compared, obs.N * 6);
  EXPECT_GE(obs.N, 10);
}

// Ephemerides: every record convbin writes is one of ours, with the same values.
TEST_F(ConvbinTest, EphemeridesMatchTheNavigationFile) {
  Mismatches bad;
  int matched = 0;
  for (const std::string name :
       {"swift_week-rollover-STR24.rtcm3", "pygnssutils_ntrip_encode_none.bin", "pyrtcm_NTRIP-USCL00CHL0.log"}) {
    const auto eph = select(captureMessages(name), [](int t) { return t == 1019 || t == 1020 || t == 1042 || t == 1046; });
    auto files = runConvbin(dir_, eph);
    ASSERT_TRUE(files) << name;
    const auto records = readRinexNav(files->nav);
    ASSERT_FALSE(records.empty()) << name;

    // Our decoded records as (satellite, toe) -> fields in RINEX order and units.
    struct Fields {
      int type;
      std::vector<std::pair<std::string, std::pair<std::size_t, double>>> named;  // name -> (RINEX index, value)
    };
    std::multimap<std::pair<std::string, long long>, Fields> ours;
    for (RTCMMessage m : eph) {
      const Decoded d = DecodeRTCMMessage(&m);
      ASSERT_FALSE(d.Err) << name << " " << m.Type << ": " << d.Err.Text();
      if (const auto* g = std::get_if<GPSEphemeris>(&*d.Record)) {
        ours.insert({{fmt::format("G{:02d}", g->SatID), std::llround(g->Toe)},
                     {1019, {{"af0", {0, g->Af0}}, {"IODE", {3, g->IODE}}, {"Crs", {4, g->Crs}}, {"e", {8, g->Eccentricity}},
                             {"sqrtA", {10, g->SqrtA}}, {"toe", {11, g->Toe}}, {"i0", {15, g->Inclination}}}}});
      } else if (const auto* e = std::get_if<GalileoEphemeris>(&*d.Record)) {
        ours.insert({{fmt::format("E{:02d}", e->SatID), std::llround(e->Toe)},
                     {1046, {{"af0", {0, e->Af0}}, {"IODnav", {3, e->IODNav}}, {"e", {8, e->Eccentricity}},
                             {"sqrtA", {10, e->SqrtA}}, {"toe", {11, e->Toe}}, {"omega", {17, e->Omega}}}}});
      } else if (const auto* c = std::get_if<BeiDouEphemeris>(&*d.Record)) {
        ours.insert({{fmt::format("C{:02d}", c->SatID), std::llround(c->Toe)},
                     {1042, {{"af0", {0, c->Af0}}, {"e", {8, c->Eccentricity}}, {"sqrtA", {10, c->SqrtA}},
                             {"toe", {11, c->Toe}}, {"M0", {6, c->M0}}}}});
      } else if (const auto* r = std::get_if<GLONASSEphemeris>(&*d.Record)) {
        // RINEX dates GLONASS records by tb in UTC (Moscow time - 3 h).
        const long long utc = (std::llround(r->Tb) - 10800 + 86400) % 86400;
        ours.insert({{fmt::format("R{:02d}", r->SatID), utc},
                     {1020, {{"-TauN", {0, -r->TauN}}, {"GammaN", {1, r->GammaN}}, {"X", {3, r->X}}, {"VX", {4, r->VX}},
                             {"Y", {7, r->Y}}, {"freq", {10, r->FreqNum}}, {"Z", {11, r->Z}}, {"AZ", {13, r->AZ}}}}});
      }
    }
    for (const NavRecord& rec : records) {
      if (rec.sat[0] == 'J') continue;  // QZSS comes from 1044, which has no decoder here
      const long long key = rec.sat[0] == 'R' ? std::llround(rec.secondOfDay) : std::llround(rec.values[11]);
      auto [first, last] = ours.equal_range({rec.sat, key});
      if (first == last) {
        bad.add(fmt::format("{}: RTKLIB's {} record at {} has no decoded ephemeris of ours", name, rec.sat, key));
        continue;
      }
      // Several broadcasts share a toe; one of them must match in every field.
      std::vector<std::string> best;
      for (auto it = first; it != last; ++it) {
        std::vector<std::string> diffs;
        for (const auto& [field, at] : it->second.named) {
          const double t = rec.values[at.first];
          if (!closeRelative(at.second, t)) {
            diffs.push_back(fmt::format("{}: {} {} {}: ours {:.12e} vs RTKLIB {:.12e}", name, it->second.type, rec.sat,
                                        field, at.second, t));
          }
        }
        if (best.empty() || diffs.size() < best.size()) best = std::move(diffs);
        if (best.empty()) break;
      }
      for (auto& s : best) bad.add(std::move(s));
      ++matched;
    }
  }
  EXPECT_TRUE(bad.lines.empty()) << bad.text();
  EXPECT_GE(matched, 50);
  std::cout << fmt::format("{} RINEX navigation records matched to decoded 1019/1020/1042/1046\n", matched);
}

TEST_F(ConvbinTest, StationCoordinatesMatchTheManifestAndRTKLIB) {
  // Latitude, longitude (degrees) and height (metres) as the test data's manifest lists them.
  const struct {
    std::string capture;
    double lat, lon, height;
  } listed[] = {
      {"swift_week-rollover-STR24.rtcm3", -35.316, 149.010, 802.6},
      {"pygnssutils_ntrip_encode_none.bin", 53.345, -2.640, 88.5},
      {"pyrtcm_NTRIP-USCL00CHL0.log", -33.450, -70.681, 570.8},
      {"pygnssutils_pygpsdata-rtcm3.log", NAN, NAN, NAN},
  };
  int againstRTKLIB = 0;
  for (const auto& s : listed) {
    const auto all = captureMessages(s.capture);
    int seen = 0;
    for (RTCMMessage m : select(all, [](int t) { return t == 1005 || t == 1006; })) {
      const Decoded d = DecodeRTCMMessage(&m);
      ASSERT_FALSE(d.Err) << s.capture << ": " << d.Err.Text();
      const StationCoordinates& c = m.Type == 1005 ? std::get<StationCoordinates>(*d.Record)
                                                   : static_cast<const StationCoordinates&>(std::get<StationCoordinatesAlt>(*d.Record));
      if (!std::isnan(s.lat)) {
        EXPECT_NEAR(c.Lat, s.lat, 0.0005) << s.capture << " " << m.Type;
        EXPECT_NEAR(c.Lon, s.lon, 0.0005) << s.capture << " " << m.Type;
        EXPECT_NEAR(c.Alt, s.height, 0.05) << s.capture << " " << m.Type;
      }
      EXPECT_TRUE(m.Summary.find(c.String()) != std::string::npos) << m.Summary;
      ++seen;
    }
    ASSERT_GT(seen, 0) << s.capture;

    // RTKLIB writes the reference position it read into the observation header (all zeros when
    // it took none, as for the single-epoch USCL00CHL0 stream).
    const auto frames = select(all, [](int t) { return isMSM(t) || t == 1005 || t == 1006; });
    RTCMMessage last = select(all, [](int t) { return t == 1005 || t == 1006; }).back();
    const Decoded d = DecodeRTCMMessage(&last);
    auto files = runConvbin(dir_, frames);
    ASSERT_TRUE(files);
    const RinexObs rinex = readRinexObs(files->obs);
    ASSERT_TRUE(rinex.approxPosition) << s.capture;
    const auto [x, y, z] = *rinex.approxPosition;
    if (x == 0 && y == 0 && z == 0) continue;
    const auto* alt = std::get_if<StationCoordinatesAlt>(&*d.Record);
    const StationCoordinates& c = alt ? *alt : std::get<StationCoordinates>(*d.Record);
    EXPECT_NEAR(c.X, x, 0.00005) << s.capture;
    EXPECT_NEAR(c.Y, y, 0.00005) << s.capture;
    EXPECT_NEAR(c.Z, z, 0.00005) << s.capture;
    if (alt) {
      ASSERT_TRUE(rinex.antennaHeight);
      EXPECT_NEAR(alt->AntennaHeight, *rinex.antennaHeight, 0.00005) << s.capture;
    }
    ++againstRTKLIB;
  }
  EXPECT_GE(againstRTKLIB, 3);
}

}  // namespace
}  // namespace korvex::rtcm
