// Satellites and signals against gpsd: gpsdecode reads the same NMEA logs, and at the end of every
// epoch (the sentences up to the next GGA/RMC time) the satellites in view and used that our
// trackers publish are those of gpsd's latest SKY report, and every satellite gpsd reports with a
// C/N0 has a signal row of ours with that value.
//
// Where our rules deliberately differ from gpsd, the comparison names the rule:
// - numbers a talker cannot place are kept under "unknown:" keys and never counted as a satellite
//   (the non-standard QZ talker, Galileo numbers above 36, GPS talker numbers outside 1-32 and
//   33-64/120-158), while gpsd guesses a system for them;
// - a damaged GSV or GSA round publishes nothing, while gpsd shows the sentences it got.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "internal/source/signals_store.h"
#include "tervik/base/strconv.h"
#include "tervik/base/strings.h"
#include "tervik/protocol/nmea/sentence.h"
#include "tervik/receiver/decoder.h"
#include "tests/support/child_process.h"
#include "tests/convbin_harness.h"
#include "tests/support/test_data.h"

namespace korvex::source {
namespace {

using tervik::receiver::Frame;
using tervik::receiver::Protocol;
using tervik::receiver::Satellite;
using tervik::receiver::SatelliteTracker;

// Our satellite key in gpsd's terms: "gnssid:svid".
std::string gpsdKey(const Satellite& s) {
  static const std::map<std::string, int> kGNSSID = {{"GPS", 0}, {"SBAS", 1}, {"GAL", 2}, {"BDS", 3},
                                                     {"QZSS", 5}, {"GLO", 6}, {"NavIC", 7}};
  auto it = kGNSSID.find(s.Constellation);
  if (it == kGNSSID.end()) return "";
  return fmt::format("{}:{}", it->second, s.Constellation == "QZSS" ? s.ID - 192 : s.ID);
}

std::string gpsdKey(const nlohmann::json& sat) {
  return fmt::format("{}:{}", sat.value("gnssid", -1), sat.value("svid", -1));
}

// The label our views give a gpsd satellite (G05, R12, J03, S120).
std::string gpsdLabel(const nlohmann::json& sat) {
  static const std::map<int, std::string> kPrefix = {{0, "G"}, {1, "S"}, {2, "E"}, {3, "C"},
                                                     {5, "J"}, {6, "R"}, {7, "I"}};
  auto it = kPrefix.find(sat.value("gnssid", -1));
  return it == kPrefix.end() ? "?" : fmt::format("{}{:02d}", it->second, sat.value("svid", -1));
}

// The log without gpsd's comment lines, one string per line (terminators kept).
std::vector<std::string> logLines(const std::string& name) {
  std::vector<std::string> lines;
  std::string text = korvex::testing::ReadFile(korvex::testing::TestData("nmea/" + name));
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(at, end - at);
    if (!line.starts_with("#")) lines.push_back(std::move(line));
    at = end;
  }
  return lines;
}

// Indexes of the lines that open a new epoch: a GGA or RMC with a time other than the current one.
std::vector<std::size_t> epochStarts(const std::vector<std::string>& lines) {
  std::vector<std::size_t> starts;
  std::string current;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto parsed = tervik::nmea::ParseNMEA(tervik::TrimSpace(lines[i]));
    const std::string& type = parsed.sentence.Type;
    if (parsed.err || type.size() != 5 || (!type.ends_with("GGA") && !type.ends_with("RMC"))) continue;
    if (parsed.sentence.Fields.empty() || parsed.sentence.Fields[0] == current) continue;
    current = parsed.sentence.Fields[0];
    starts.push_back(i);
  }
  return starts;
}

// gpsd's latest SKY report after reading `lines`.
std::optional<nlohmann::json> gpsdSky(const korvex::testing::TempDir& dir, const std::vector<std::string>& lines,
                                      std::size_t count) {
  const auto input = dir.path() / "prefix.nmea";
  {
    std::ofstream out(input, std::ios::binary);
    for (std::size_t i = 0; i < count; ++i) out << lines[i];
  }
  korvex::testing::ChildProcess gpsdecode({"sh", "-c", "exec gpsdecode < \"$0\"", input.string()});
  if (!gpsdecode.ok() || gpsdecode.Wait(std::chrono::seconds(30)) != 0) return std::nullopt;
  std::optional<nlohmann::json> sky;
  std::istringstream out(gpsdecode.Output());
  for (std::string line; std::getline(out, line);) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_discarded() && j.value("class", "") == "SKY" && j.contains("satellites")) sky = std::move(j);
  }
  return sky;
}

// The session's signal path for one frame (tracking, then the GSV cycle store). `check` is a
// tracker of our own beside the store's, so the test can name the rule behind a refused round.
struct EpochNotes {
  std::map<std::string, std::string> refusedTalkers;  // talker -> why its GSV round was refused
  std::set<std::string> gsvTalkers;                   // talkers that sent GSV sentences
  bool gsaAfterGSV = false;                           // a GSA round followed the sky report
};

void accept(signalStore& store, SatelliteTracker& check, EpochNotes& notes, const Frame& frame) {
  const std::string_view text(reinterpret_cast<const char*>(frame.Data.data()), frame.Data.size());
  const bool gsv = frame.Protocol == Protocol::NMEA && text.size() >= 6 && text.substr(3, 3) == "GSV";
  if (gsv) notes.gsvTalkers.insert(std::string(text.substr(1, 2)));
  if (text.size() >= 6 && text.substr(3, 3) == "GSA" && !notes.gsvTalkers.empty()) notes.gsaAfterGSV = true;
  if (tervik::Error err = check.Update(frame); err && gsv) notes.refusedTalkers[std::string(text.substr(1, 2))] = err.Text();
  if (!store.update(frame)) {
    store.clearPending();
    if (gsv) return;
  }
  if (!gsv) return;
  const std::string_view line = tervik::TrimSpace(text);
  auto type = tervik::nmea::CheckedType(line);
  if (type && type->size() == 5) store.gsv(line, type->substr(0, 2), frame.Timestamp);
}

// The rules that make us differ from gpsd, and how often each excused a difference.
struct Rules {
  std::map<std::string, int> used;
  void count(const std::string& rule) { ++used[rule]; }
};

const std::string kTalkerRule =
    "the talker decides the constellation: numbers 33-64 of Galileo and BeiDou talkers stay Galileo and "
    "BeiDou (gpsd reads them as SBAS)";
const std::string kSystemIDRule =
    "a GSA system ID decides the constellation of its numbers (gpsd 3.22 reads them in NMEA numbering)";
const std::string kUnplacedRule = "a number our tables cannot place stays an unknown satellite";
const std::string kRoundRule = "a damaged GSV round publishes nothing";
const std::string kHoldRule = "a published in-view set stays for 30 s (gpsd shows the current cycle only)";
const std::string kLateGSARule =
    "the used set changes when its GSA round completes (gpsd shows it with the next cycle's sky report)";
const std::string kLostGSARule =
    "a GSA round with a lost sentence is not published, the previous used set stays";

// The talkers that may carry a gpsd constellation.
bool talkerOf(int gnssid, const std::string& talker) {
  switch (gnssid) {
    case 0: case 1: return talker == "GP" || talker == "GN";
    case 2: return talker == "GA";
    case 3: return talker == "GB" || talker == "BD";
    case 5: return talker == "GQ" || talker == "QZ";
    case 6: return talker == "GL";
    default: return false;
  }
}

struct Totals {
  int rounds = 0, inView = 0, used = 0, cnr = 0;
  Rules rules;
};

Totals compareLog(const std::string& name) {
  Totals totals;
  const std::vector<std::string> lines = logLines(name);
  const std::vector<std::size_t> starts = epochStarts(lines);
  korvex::testing::TempDir dir;
  signalStore store;
  auto check = SatelliteTracker::New({.Source = Protocol::NMEA, .MaxAge = std::chrono::seconds(30)});
  tervik::receiver::Decoder decoder;
  std::size_t fed = 0;
  for (std::size_t e = 1; e < starts.size(); ++e) {
    EpochNotes notes;
    const std::uint64_t errorsBefore = decoder.NMEAErrors();
    for (; fed < starts[e]; ++fed) {
      decoder.Feed(std::span(reinterpret_cast<const std::uint8_t*>(lines[fed].data()), lines[fed].size()),
                   [&](Frame&& f) { accept(store, **check, notes, f); });
    }
    const bool lostSentences = decoder.NMEAErrors() != errorsBefore;
    auto sky = gpsdSky(dir, lines, starts[e]);
    if (!sky) {
      ADD_FAILURE() << name << ": gpsdecode gave no SKY report before line " << starts[e];
      continue;
    }
    const std::string where = fmt::format("{} epoch ending before line {}", name, starts[e]);
    auto [rows, inventory] = store.snapshot(tervik::Time::Now());

    std::map<std::string, Satellite> ours, oursUsed;  // by gpsd key
    std::set<int> unknownNumbers;
    for (const Satellite& s : inventory.InView) {
      if (s.Constellation.empty()) unknownNumbers.insert(s.RawID);
      else ours[gpsdKey(s)] = s;
    }
    for (const Satellite& s : inventory.Used) {
      if (!s.Constellation.empty()) oursUsed[gpsdKey(s)] = s;
    }
    std::map<std::string, int> theirs;  // gpsd key -> NMEA number
    std::set<std::string> theirsUsed;
    for (const auto& sat : (*sky)["satellites"]) {
      theirs[gpsdKey(sat)] = sat.value("PRN", -1);
      if (sat.value("used", false)) theirsUsed.insert(gpsdKey(sat));
    }
    // A gpsd SBAS guess for a number we hold under a Galileo or BeiDou talker.
    auto talkerHolds = [&](int prn) {
      for (const auto& [k, s] : ours) {
        if (s.RawID == prn && (s.Constellation == "GAL" || s.Constellation == "BDS")) return true;
      }
      return false;
    };

    // In view: every difference must be one of the rules.
    std::set<std::string> excused;
    for (const auto& [key, prn] : theirs) {
      if (ours.contains(key)) continue;
      const int gnssid = std::stoi(key);
      std::string rule;
      if (gnssid == 1 && prn >= 33 && prn <= 64 && talkerHolds(prn)) rule = kTalkerRule;
      else if (unknownNumbers.contains(prn) || unknownNumbers.contains(std::stoi(key.substr(2)))) rule = kUnplacedRule;
      else {
        for (const auto& [talker, err] : notes.refusedTalkers) {
          if (talkerOf(gnssid, talker)) rule = kRoundRule + " (" + err + ")";
        }
      }
      EXPECT_FALSE(rule.empty()) << where << ": gpsd lists " << key << " (PRN " << prn << "), we do not";
      totals.rules.count(rule);
      excused.insert(key);
    }
    for (const auto& [key, s] : ours) {
      if (theirs.contains(key)) continue;
      const bool talker = (s.Constellation == "GAL" || s.Constellation == "BDS") && s.RawID >= 33 && s.RawID <= 64;
      const bool held = !notes.gsvTalkers.contains(s.Talker);
      EXPECT_TRUE(talker || held) << where << ": we list " << s.Key << ", gpsd does not";
      totals.rules.count(talker ? kTalkerRule : kHoldRule);
    }

    // Used: gpsd marks only satellites of its sky view. Where GSA sentences carry system IDs,
    // gpsd 3.22 keeps only part of the round and reads its numbers without the ID.
    bool systemIDs = false;
    for (const auto& [k, s] : oursUsed) systemIDs |= !s.SystemID.empty();
    auto usedRule = [&] {
      return systemIDs ? kSystemIDRule : lostSentences ? kLostGSARule : notes.gsaAfterGSV ? kLateGSARule : std::string();
    };
    for (const auto& [key, s] : oursUsed) {
      if (!theirs.contains(key) || theirsUsed.contains(key)) continue;
      EXPECT_FALSE(usedRule().empty()) << where << ": we use " << s.Key << ", gpsd does not";
      totals.rules.count(usedRule());
    }
    for (const std::string& key : theirsUsed) {
      if (oursUsed.contains(key) || excused.contains(key)) continue;
      EXPECT_FALSE(usedRule().empty()) << where << ": gpsd uses " << key << ", we do not";
      totals.rules.count(usedRule());
    }

    // C/N0: every value gpsd reports is one of our rows for that satellite (for gpsd's SBAS guesses,
    // a row of the same NMEA number).
    std::map<std::string, std::set<double>> byLabel;
    std::map<int, std::set<double>> byNumber;
    for (const Signal& row : rows) {
      if (!row.Valid) continue;
      byLabel[SatelliteLabel(row)].insert(row.CNR);
      byNumber[tervik::Atoi(row.Satellite).value_or(0)].insert(row.CNR);
    }
    for (const auto& sat : (*sky)["satellites"]) {
      const double v = sat.value("ss", 0.0);
      const std::string key = gpsdKey(sat);
      if (v <= 0 || (excused.contains(key) && !theirs.contains(key))) continue;
      if (excused.contains(key) && !talkerHolds(sat.value("PRN", -1))) continue;  // nothing of ours to compare
      const bool sbasGuess = sat.value("gnssid", -1) == 1 && talkerHolds(sat.value("PRN", -1));
      const bool found = byLabel[gpsdLabel(sat)].contains(v) || (sbasGuess && byNumber[sat.value("PRN", -1)].contains(v));
      EXPECT_TRUE(found) << where << ": " << gpsdLabel(sat) << " C/N0 " << v << ", ours: "
                         << fmt::format("{}", fmt::join(byLabel[gpsdLabel(sat)], " "));
      ++totals.cnr;
    }
    ++totals.rounds;
    totals.inView += static_cast<int>(theirs.size());
    totals.used += static_cast<int>(theirsUsed.size());
  }
  return totals;
}

TEST(GpsdSatellites, TrackersAndSignalRowsAgreeWithGpsdecode) {
  for (const std::string name : {"gpsd_ublox-zed-f9p-nmea.log", "gpsd_gpsdf.log", "gpsd_unicore-um621.log",
                                 "gpsd_quectelLC79D.log"}) {
    const Totals t = compareLog(name);
    EXPECT_GT(t.rounds, 5) << name;
    std::cout << fmt::format("{}: {} epochs; gpsd listed {} satellites in view, {} used, {} C/N0 values\n", name,
                             t.rounds, t.inView, t.used, t.cnr);
    for (const auto& [rule, n] : t.rules.used) std::cout << fmt::format("  {} x {}\n", n, rule);
  }
}

}  // namespace
}  // namespace korvex::source
