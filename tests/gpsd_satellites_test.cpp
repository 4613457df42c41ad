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
//
// The signal views take the same session data: the sky plot must list gpsd's satellites with
// gpsd's azimuth, elevation and used flag, and the satellite summary gpsd's in-view and used
// counts per constellation, under the same rules and two of the views' own: SBAS and NavIC have
// no sky symbol, and a satellite without a position above the horizon is not drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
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
#include "internal/ui/plots/signal_rules.h"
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

const std::string kNoSymbolRule = "SBAS and NavIC satellites have no sky symbol";
const std::string kNoPositionRule =
    "a satellite without azimuth or above-horizon elevation has no sky symbol";

struct Totals {
  int rounds = 0, inView = 0, used = 0, cnr = 0;
  int skyCompared = 0, summaryRows = 0;  // sky symbols and constellation rows checked
  Rules rules;
  Rules viewRules;
};

// The letter our views give a gpsd constellation; '?' for one they do not name.
char gpsdLetter(const nlohmann::json& sat) { return gpsdLabel(sat)[0]; }

// The sky plot's symbols and the summary's counts against gpsd's SKY report. `ours` and `theirs`
// are the in-view sets by gpsd key, `excused` the keys gpsd lists that the tracker comparison
// already put down to a rule, `usedRule` the rule for a used flag that differs.
void compareViews(const nlohmann::json& sky, const std::vector<Signal>& rows,
                  const tervik::receiver::SatelliteSnapshot& inventory, const tervik::Time& now,
                  const std::map<std::string, Satellite>& ours, const std::map<std::string, int>& theirs,
                  const std::set<std::string>& theirsUsed, const std::set<std::string>& excused,
                  const std::function<std::string()>& usedRule, const std::string& where, Totals& totals) {
  std::map<std::string, Signal> symbols;  // by label
  for (const Signal& row : korvex::ui::skySignals(rows, now)) symbols[SatelliteLabel(row)] = row;
  std::set<std::string> listed, seen;
  for (const auto& sat : sky["satellites"]) {
    const std::string key = gpsdKey(sat), label = gpsdLabel(sat);
    if (!seen.insert(key).second) continue;  // gpsd lists a satellite once per signal
    if (!korvex::ui::hasSkySymbol(gpsdLetter(sat))) {
      totals.viewRules.count(kNoSymbolRule);
      continue;
    }
    if (excused.contains(key)) continue;  // counted by the tracker comparison
    const double el = sat.value("el", -99.0), az = sat.value("az", -1.0);
    if (!(el >= 1 && el <= 90 && az >= 0 && az < 360)) {
      EXPECT_FALSE(symbols.contains(label)) << where << ": " << label << " drawn without a position";
      totals.viewRules.count(kNoPositionRule);
      continue;
    }
    listed.insert(label);
    auto it = symbols.find(label);
    if (it == symbols.end()) {
      ADD_FAILURE() << where << ": gpsd has " << label << " at az " << az << " el " << el << ", the sky plot not";
      continue;
    }
    EXPECT_EQ(it->second.Azimuth, static_cast<int>(az)) << where << " " << label;
    EXPECT_EQ(it->second.Elevation, static_cast<int>(el)) << where << " " << label;
    const bool used = it->second.Usage(now).second;
    if (used != theirsUsed.contains(key)) {
      EXPECT_FALSE(usedRule().empty()) << where << ": " << label << " used " << used << " in the sky plot";
      totals.viewRules.count(usedRule());
    }
    ++totals.skyCompared;
  }
  for (const auto& [label, row] : symbols) {
    if (listed.contains(label)) continue;
    // Only satellites the tracker comparison found ours alone may be drawn besides gpsd's, under
    // the rule it named.
    const auto alone = std::find_if(ours.begin(), ours.end(), [&](const auto& kv) {
      return InventoryLabel(kv.second) == label && !theirs.contains(kv.first);
    });
    if (alone == ours.end()) {
      ADD_FAILURE() << where << ": the sky plot draws " << label << ", gpsd does not list it";
      continue;
    }
    const Satellite& s = alone->second;
    const bool talker = (s.Constellation == "GAL" || s.Constellation == "BDS") && s.RawID >= 33 && s.RawID <= 64;
    totals.viewRules.count(talker ? kTalkerRule : kHoldRule);
  }

  // Summary rows: gpsd's counts, apart from the satellites whose difference a rule explains.
  const std::map<char, korvex::ui::SatelliteSummary> summary = korvex::ui::summarizeInventory(rows, inventory);
  for (const korvex::ui::Constellation& c : korvex::ui::kConstellations) {
    // gpsd lists a satellite once per signal.
    std::set<std::string> gpsdSats;
    for (const auto& sat : sky["satellites"]) {
      if (gpsdLetter(sat) == c.letter) gpsdSats.insert(gpsdKey(sat));
    }
    const int gpsdSat = static_cast<int>(gpsdSats.size());
    int gpsdUsed = 0, excusedSat = 0;
    for (const std::string& key : gpsdSats) {
      gpsdUsed += theirsUsed.contains(key) ? 1 : 0;
      excusedSat += ours.contains(key) ? 0 : 1;
    }
    int oursAlone = 0;
    for (const auto& [key, s] : ours) oursAlone += InventoryLabel(s)[0] == c.letter && !theirs.contains(key);
    const auto it = summary.find(c.letter);
    const korvex::ui::SatelliteSummary row = it == summary.end() ? korvex::ui::SatelliteSummary{} : it->second;
    EXPECT_EQ(row.sat, gpsdSat - excusedSat + oursAlone) << where << " " << c.name;
    if (row.sat != gpsdSat) totals.viewRules.count("in-view count: the satellites named above");
    // gpsd marks only satellites of its sky view as used.
    int usedOutsideSky = 0;
    for (const Satellite& s : inventory.Used) {
      usedOutsideSky += InventoryLabel(s)[0] == c.letter && !theirs.contains(gpsdKey(s));
    }
    if (row.used - usedOutsideSky != gpsdUsed) {
      EXPECT_FALSE(usedRule().empty()) << where << " " << c.name << ": used " << row.used << ", gpsd " << gpsdUsed;
      totals.viewRules.count("used count: " + usedRule());
    }
    ++totals.summaryRows;
  }
}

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
    const tervik::Time now = tervik::Time::Now();
    auto [rows, inventory] = store.snapshot(now);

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
    compareViews(*sky, rows, inventory, now, ours, theirs, theirsUsed, excused, usedRule, where, totals);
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
    std::cout << fmt::format("  views: {} sky symbols and {} summary rows compared\n", t.skyCompared,
                             t.summaryRows);
    for (const auto& [rule, n] : t.viewRules.used) std::cout << fmt::format("    {} x {}\n", n, rule);
  }
}

}  // namespace
}  // namespace korvex::source
