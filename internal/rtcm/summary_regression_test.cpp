// Every CRC-valid frame of every capture in testdata/rtcm3 through DecodeSignalMessage, compared
// with what the decoder gave when the kept digests were written: per capture, the SHA-256 of one
// line per frame holding its summary, its error text, every field of an MSM record and the texts
// of the descriptor records (the decoding whose speed was tuned).
//
// The frames are stamped with one fixed reception time, as the summary's epochs are unwrapped
// around it. To write the digests anew after an intended change of a summary or a field:
//   KORVEX_WRITE_RTCM_SUMMARIES=1 ./korvex_rtcm_regression_test --gtest_filter='SummaryRegression*'
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/rtcm/decode.h"
#include "internal/rtcm/test_messages.h"
#include "tervik/crypto/sha256.h"
#include "tests/support/test_data.h"

namespace korvex::rtcm {
namespace {

namespace fs = std::filesystem;

const fs::path kDigests = fs::path(KORVEX_RTCM_SOURCE_DIR) / "summary_digests.txt";

// Exact to the last bit, so that a value computed another way shows.
std::string number(double v) { return fmt::format("{:.17g}", v); }

void appendMSM(std::string& out, const MSMData& m) {
  const MSMHeader& h = m.Header;
  fmt::format_to(std::back_inserter(out), " msm {} {} {} {} {} {} {} {} {} {} {:x} {:x} {} {} {} cells", h.MessageType,
                 h.StationID, h.GNSSID, h.Epoch, h.MultipleMessage, h.IssueOfDataStation, h.ClockSteeringIndicator,
                 h.ExternalClockIndicator, h.SmoothingIndicator, h.SmoothingInterval, h.SatelliteMask, h.SignalMask,
                 h.NumSatellites, h.NumSignals, h.NumCells);
  for (std::uint8_t b : h.CellMask) fmt::format_to(std::back_inserter(out), " {:02x}", b);
  for (const MSMSatellite& s : m.Satellites) {
    fmt::format_to(std::back_inserter(out), " sat {} {} {} {} {}", s.ID, s.RangeInteger, s.ExtendedInfo,
                   number(s.RangeModulo), number(s.PhaseRangeRate));
  }
  for (const MSMSignal& s : m.Signals) {
    fmt::format_to(std::back_inserter(out), " sig {} {} {} {} {} {} {} {}", s.Type, s.Code, number(s.Pseudorange),
                   number(s.PhaseRange), s.PhaseRangeLockTime, s.HalfCycleAmbiguity, number(s.CNR),
                   number(s.PhaseRangeRate));
  }
  fmt::format_to(std::back_inserter(out), " {} zero cells", std::count(m.Cells.begin(), m.Cells.end(), 0));
}

// The texts of the descriptor records, which the summaries leave out.
void appendTexts(std::string& out, const DecodedRecord& record) {
  if (const auto* a = std::get_if<AntennaDescriptor>(&record)) {
    fmt::format_to(std::back_inserter(out), " antenna {} {:?}", a->AntennaSetupID, a->AntennaType);
  } else if (const auto* a = std::get_if<AntennaDescriptorSerial>(&record)) {
    fmt::format_to(std::back_inserter(out), " antenna {} {:?} {:?}", a->AntennaSetupID, a->AntennaType,
                   a->AntennaSerial);
  } else if (const auto* r = std::get_if<ReceiverInfo>(&record)) {
    fmt::format_to(std::back_inserter(out), " receiver {} {:?} {:?} {:?} {:?} {:?}", r->AntennaSetupID, r->AntennaType,
                   r->AntennaSerial, r->ReceiverType, r->ReceiverFirmware, r->ReceiverSerial);
  }
}

// One line per frame of the capture.
std::string captureText(const std::string& name) {
  std::string out;
  for (auto& m : testing::CaptureMessages(name)) {
    m.Timestamp = tervik::Time::Date(2024, 8, 18, 21, 14, 25, 0);
    const Decoded d = DecodeSignalMessage(&m);
    out += m.Summary;
    out += '\t';
    if (d.Err) out += d.Err.Text();
    if (d.Record) {
      if (const auto* msm = std::get_if<MSMData>(&*d.Record)) appendMSM(out, *msm);
      appendTexts(out, *d.Record);
    }
    out += '\n';
  }
  return out;
}

std::string digest(const std::string& text) {
  tervik::SHA256 h;
  h.Add(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return h.Hex();
}

// Capture name -> digest of its lines.
std::map<std::string, std::string> currentDigests() {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(korvex::testing::TestDataRoot() / "rtcm3")) {
    const std::string name = e.path().filename().string();
    out[name] = digest(captureText(name));
  }
  return out;
}

std::map<std::string, std::string> keptDigests() {
  std::map<std::string, std::string> out;
  std::ifstream in(kDigests);
  for (std::string line; std::getline(in, line);) {
    if (line.size() > 65) out[line.substr(65)] = line.substr(0, 64);
  }
  return out;
}

TEST(SummaryRegression, EveryRealFrameGivesTheKeptSummaryAndFields) {
  const auto current = currentDigests();
  if (std::getenv("KORVEX_WRITE_RTCM_SUMMARIES") != nullptr) {
    std::ofstream out(kDigests, std::ios::binary | std::ios::trunc);
    for (const auto& [name, d] : current) out << d << ' ' << name << '\n';
    GTEST_SKIP() << "wrote " << current.size() << " digests to " << kDigests;
  }
  const auto kept = keptDigests();
  ASSERT_FALSE(kept.empty()) << "no kept digests in " << kDigests;
  for (const auto& [name, d] : current) {
    auto it = kept.find(name);
    ASSERT_NE(it, kept.end()) << name << " has no kept digest";
    EXPECT_EQ(d, it->second) << name;
  }
  EXPECT_EQ(current.size(), kept.size()) << "a kept capture is gone";
}

}  // namespace
}  // namespace korvex::rtcm
