// The satellite trackers, the NMEA split and the MSM view over every real log and capture in
// testdata, and over a damaged copy of the NMEA logs, compared with digests kept in
// tests/satellite_tracker_regression/digests.txt.
//
// Per input the kept text is every error the trackers gave, frame by frame, every few frames their
// snapshots, and what ParseNMEA, Checked, SentenceType, ParseGSV and ParseGSA give for each line,
// or what ParseMSM gives for each MSM4-7 frame (and for cut-off copies of its payload). The point
// is that faster code must answer exactly as the code these digests were taken from. To write
// them anew after an intended change of behaviour:
//   KORVEX_WRITE_TRACKER_DIGESTS=1 ./korvex_tracker_regression_test --gtest_filter='SatelliteTrackerRegression*'
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ranges>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tervik/base/strings.h"
#include "tervik/crypto/sha256.h"
#include "tervik/protocol/nmea/gsa.h"
#include "tervik/protocol/nmea/gsv.h"
#include "tervik/protocol/nmea/sentence.h"
#include "tervik/protocol/rtcm/bits.h"
#include "tervik/protocol/rtcm/msm.h"
#include "tervik/receiver/decoder.h"
#include "tervik/receiver/satellite_tracker.h"
#include "tests/support/test_data.h"

namespace tervik::receiver {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kDigests = fs::path(KORVEX_TRACKER_DIGESTS) / "digests.txt";
const Time kT0 = Time::FromUnixNano(1'700'000'000'000'000'000);
// Frames are 100 ms apart; a snapshot is taken every kSnapshotEvery frames.
constexpr Duration kStep = 100ms;
constexpr int kSnapshotEvery = 5;

std::string hexDigest(const std::string& text) {
  SHA256 h;
  h.Add(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return h.Hex();
}

std::string errText(const Error& err) { return err ? err.Text() : "-"; }

void describe(std::string& out, const SatelliteSnapshot& s) {
  out += fmt::format("snapshot {} view {} {} used {} {} station {} {}\n", static_cast<int>(s.Source),
                     s.InViewAvailable, s.InViewCount, s.UsedAvailable, s.UsedCount, s.HasStationID,
                     s.StationID);
  for (const auto* set : {&s.InView, &s.Used}) {
    for (const Satellite& sat : *set) {
      out += fmt::format(" {}|{}|{}|{}|{}|{}\n", sat.Key, sat.Constellation, sat.ID, sat.RawID,
                         sat.Talker, sat.SystemID);
    }
    out += " --\n";
  }
}

void describeSentence(std::string& out, const nmea::ParsedSentence& p) {
  const nmea::NMEASentence& s = p.sentence;
  out += fmt::format("nmea [{}] [{}] {} [{}] {} {}:", s.Raw, s.Type, s.Valid, s.Checksum,
                     errText(p.err), s.Fields.size());
  for (const std::string& f : s.Fields) out += fmt::format(" [{}]", f);
  out += '\n';
}

// Everything the NMEA codec says about one line.
void describeLine(std::string& out, std::string_view line) {
  describeSentence(out, nmea::ParseNMEA(line));
  describeSentence(out, nmea::Checked(line));
  out += fmt::format("type [{}] [{}]\n", nmea::SentenceType(line).value_or("<none>"),
                     nmea::CheckedType(line).value_or("<none>"));
  if (auto gsv = nmea::ParseGSV(line)) {
    out += fmt::format("gsv [{}] {} {} {} [{}]:", gsv->Talker, gsv->TotalMessages, gsv->MessageNumber,
                       gsv->SatsInView, gsv->SignalID);
    for (const nmea::GSVSat& s : gsv->Satellites) {
      out += fmt::format(" {}/{}/{}/{}", s.ID, s.Elevation, s.Azimuth, s.SNR);
    }
    out += '\n';
  } else {
    out += "gsv " + gsv.error().Text() + "\n";
  }
  if (auto gsa = nmea::ParseGSA(line)) {
    out += fmt::format("gsa [{}] [{}] [{}] {} {} {} {}:", gsa->Talker, gsa->SystemID, gsa->Mode1,
                       gsa->Mode2, gsa->PDOP, gsa->HDOP, gsa->VDOP);
    for (const std::string& id : gsa->SatIDs) out += " " + id;
    out += '\n';
  } else {
    out += "gsa " + gsa.error().Text() + "\n";
  }
}

void describeMSM(std::string& out, const Result<rtcm::MSMMessage>& r) {
  if (!r) {
    out += "msm " + r.error().Text() + "\n";
    return;
  }
  const rtcm::MSMMessage& m = *r;
  out += fmt::format(
      "msm {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {:x} {:x} {} {} {}\n", m.MessageType,
      m.Version, static_cast<int>(m.System), m.GNSSID, m.Constellation, m.StationID, m.TimeSystem,
      m.RawEpoch, m.RawEpochBits, m.GLONASSDayOfWeek, m.MultipleMessage, m.IssueOfData,
      m.ClockSteering, m.ExternalClock, m.Smoothing, m.SmoothingInterval, m.CellMask.size(),
      m.SatelliteMask, m.SignalMask, m.SatelliteCount, m.SignalCount, m.ValidCellCount);
  out += " cells";
  for (bool b : m.CellMask) out += b ? '1' : '0';
  out += "\n sats";
  for (const rtcm::MSMSatellite& s : m.Satellites) out += fmt::format(" {}/{}", s.MaskIndex, s.SatelliteID);
  out += "\n sigs";
  for (const rtcm::MSMSignal& s : m.Signals) {
    out += fmt::format(" {}/{}/{}/{}", s.MaskIndex, s.SignalID, s.Code, s.Band);
  }
  out += '\n';
  for (const rtcm::MSMCell& c : m.Cells) {
    out += fmt::format(" cell {} {} {} {} {} {} {} {} {} {}\n", c.Constellation, c.SatelliteID,
                       c.SignalID, c.Code, c.Band, c.SatelliteIndex, c.SignalIndex, c.CNRRaw, c.CNR,
                       c.Valid);
  }
}

std::vector<Frame> decodeFile(const fs::path& path) {
  const std::string text = korvex::testing::ReadFile(path);
  std::vector<Frame> frames;
  Decoder d;
  d.Feed(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
         [&](Frame&& f) { frames.push_back(std::move(f)); });
  return frames;
}

std::string_view textOf(const Frame& f) {
  return {reinterpret_cast<const char*>(f.Data.data()), f.Data.size()};
}

Frame nmeaFrame(std::string_view text, std::uint64_t errors) {
  Frame f;
  f.Protocol = Protocol::NMEA;
  f.Data.assign(text.begin(), text.end());
  f.NMEAErrors = errors;
  return f;
}

std::unique_ptr<SatelliteTracker> nmeaTracker(Duration maxAge) {
  return std::move(*SatelliteTracker::New({.Source = Protocol::NMEA, .MaxAge = maxAge}));
}

// The in-view and used trackers of a live session, with ages short enough for the 100 ms frame
// spacing to make sets and rounds expire now and then. A second pair is handed one split of each
// sentence, as a store that feeds both shares it, and must answer as the first does.
struct nmeaPair {
  std::unique_ptr<SatelliteTracker> view = nmeaTracker(30s);
  std::unique_ptr<SatelliteTracker> used = nmeaTracker(1s);
  std::unique_ptr<SatelliteTracker> sharedView = nmeaTracker(30s);
  std::unique_ptr<SatelliteTracker> sharedUsed = nmeaTracker(1s);
  nmea::SentenceView split;
  int n = 0;

  void feed(std::string& out, Frame frame) {
    frame.Timestamp = kT0.Add(kStep * n);
    const std::string_view line = TrimSpace(textOf(frame));
    describeLine(out, line);
    const std::string answers = fmt::format("update {} {}\n", errText(view->Update(frame)), errText(used->Update(frame)));
    (void)nmea::SplitSentence(line, split);  // the trackers give its error
    EXPECT_EQ(fmt::format("update {} {}\n", errText(sharedView->Update(frame, split)),
                          errText(sharedUsed->Update(frame, split))),
              answers)
        << line;
    out += answers;
    if (++n % kSnapshotEvery == 0) {
      const std::size_t from = out.size();
      describe(out, view->Snapshot(frame.Timestamp));
      describe(out, used->Snapshot(frame.Timestamp));
      std::string shared;
      describe(shared, sharedView->Snapshot(frame.Timestamp));
      describe(shared, sharedUsed->Snapshot(frame.Timestamp));
      EXPECT_EQ(shared, out.substr(from)) << line;
    }
  }
};

// A sentence with its checksum recomputed, so that the damage reaches the field rules.
std::string resummed(std::string_view body) {
  return fmt::format("${}*{}\r\n", body, nmea::CalculateSentenceChecksum(body));
}

// Damage of kind k to one sentence: what the session can receive from a poor link or a receiver
// that writes odd sentences. Empty: the sentence is lost.
std::vector<std::string> damaged(std::string_view line, int k) {
  line = TrimSpace(line);
  const std::size_t star = line.rfind('*');
  const std::string_view body =
      line.size() > 1 && star != std::string_view::npos ? line.substr(1, star - 1) : line.substr(std::min<std::size_t>(1, line.size()));
  std::vector<std::string> fields;
  for (auto field : std::views::split(body, ',')) fields.emplace_back(field.begin(), field.end());
  auto joined = [&] {
    std::string b;
    for (std::size_t i = 0; i < fields.size(); ++i) b += (i ? "," : "") + fields[i];
    return resummed(b);
  };
  std::string s(line);
  switch (k) {
    case 0:
      return {};
    case 1:
      return {s, s};
    case 2:
      s.back() = s.back() == '0' ? '1' : '0';
      return {s};
    case 3:
      std::transform(s.begin(), s.end(), s.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
      return {"$" + s.substr(1)};
    case 4:
      return {std::string(line.substr(0, star == std::string_view::npos ? line.size() : star))};
    case 5:
      return {resummed(body.substr(0, body.size() / 2))};
    case 6:
      if (fields.size() > 8) fields[8] = fields[4];
      return {joined()};
    case 7:
      if (fields.size() > 3) fields[3] = fields[3] == "9" ? "7" : "9";
      return {joined()};
    case 8:
      fields.push_back(fields.size() % 2 ? "12" : "1");
      return {joined(), resummed(std::string(body) + ",,")};
    case 9:
      if (fields.size() > 4) fields[4] = "X" + fields[4];
      return {joined()};
    case 10:
      return {" \t" + s + " \r\n", std::string(line.substr(0, 5)), "GPGSV,1,1,00*79", "$*00"};
    default:
      if (fields.size() > 1) fields[1] = "";
      return {joined()};
  }
}

using Outputs = std::map<std::string, std::string>;

void nmeaOutputs(const std::vector<std::pair<std::string, std::vector<Frame>>>& files, Outputs& out) {
  std::string damagedText;
  nmeaPair damagedPair;
  std::uint64_t lost = 0;
  int i = 0;
  for (const auto& [name, frames] : files) {
    std::string& text = out[name + " nmea"];
    nmeaPair pair;
    for (const Frame& f : frames) {
      if (f.Protocol != Protocol::NMEA) continue;
      pair.feed(text, f);
      // Every third sentence of the damaged stream is damaged, and every 29th a decoder loss.
      if (++i % 29 == 0) ++lost;
      if (i % 3 != 0) {
        damagedPair.feed(damagedText, nmeaFrame(textOf(f), f.NMEAErrors + lost));
        continue;
      }
      for (const std::string& d : damaged(textOf(f), (i / 3) % 12)) {
        damagedPair.feed(damagedText, nmeaFrame(d, f.NMEAErrors + lost));
      }
    }
  }
  out["damaged nmea"] = std::move(damagedText);
}

void rtcmOutputs(const std::string& name, const std::vector<Frame>& frames, Outputs& out) {
  std::string& tracked = out[name + " rtcm tracker"];
  std::string& parsed = out[name + " msm"];
  auto own = std::move(*SatelliteTracker::New({.Source = Protocol::RTCM, .MaxAge = 2s}));
  auto handed = std::move(*SatelliteTracker::New({.Source = Protocol::RTCM, .MaxAge = 2s}));
  int n = 0;
  for (Frame f : frames) {
    if (f.Protocol != Protocol::RTCM) continue;
    f.Timestamp = kT0.Add(kStep * n);
    const int type = static_cast<int>(rtcm::GetBitU(f.Data, 24, 12));
    Error handedErr;
    if (type % 10 >= 4 && type % 10 <= 7) {
      rtcm::RTCMMessage m;
      m.Type = type;
      m.Length = static_cast<int>(f.Data.size()) - 6;
      m.Data = f.Data;
      const Result<rtcm::MSMMessage> msm = rtcm::ParseMSM(&m);
      describeMSM(parsed, msm);
      const auto payload = std::span(f.Data).subspan(3, f.Data.size() - 6);
      for (std::size_t part : {1, 2}) describeMSM(parsed, rtcm::ParseMSMPayload(payload.first(payload.size() * part / 3)));
      handedErr = handed->Update(f, msm);
    } else {
      handedErr = handed->Update(f);
    }
    tracked += fmt::format("update {} {}\n", errText(own->Update(f)), errText(handedErr));
    if (++n % kSnapshotEvery == 0) {
      describe(tracked, own->Snapshot(f.Timestamp));
      describe(tracked, handed->Snapshot(f.Timestamp));
    }
  }
}

Outputs allOutputs() {
  std::vector<std::pair<std::string, std::vector<Frame>>> files;
  for (const char* folder : {"nmea", "rtcm3"}) {
    std::vector<fs::path> paths;
    for (const auto& e : fs::directory_iterator(korvex::testing::TestDataRoot() / folder)) paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    for (const fs::path& p : paths) files.emplace_back(fmt::format("{}/{}", folder, p.filename().string()), decodeFile(p));
  }
  Outputs out;
  nmeaOutputs(files, out);
  for (const auto& [name, frames] : files) rtcmOutputs(name, frames, out);
  std::erase_if(out, [](const auto& e) { return e.second.empty(); });
  return out;
}

TEST(SatelliteTrackerRegression, EveryInputGivesTheKeptAnswers) {
  const Outputs outputs = allOutputs();
  if (std::getenv("KORVEX_WRITE_TRACKER_DIGESTS") != nullptr) {
    std::ofstream file(kDigests, std::ios::binary | std::ios::trunc);
    for (const auto& [name, text] : outputs) file << hexDigest(text) << ' ' << name << '\n';
    GTEST_SKIP() << "wrote " << outputs.size() << " digests to " << kDigests;
  }
  std::map<std::string, std::string> kept;
  std::ifstream file(kDigests);
  for (std::string line; std::getline(file, line);) {
    if (line.size() > 65) kept[line.substr(65)] = line.substr(0, 64);
  }
  ASSERT_FALSE(kept.empty()) << "no digests in " << kDigests;
  std::vector<std::string> names;
  for (const auto& [name, text] : outputs) {
    names.push_back(name);
    EXPECT_EQ(hexDigest(text), kept[name]) << name;
  }
  EXPECT_EQ(names.size(), kept.size());
}

}  // namespace
}  // namespace tervik::receiver
