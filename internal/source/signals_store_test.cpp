/*
 * Drives signalStore the way a session does: frames go to update() first, then GSV lines go to
 * gsv() and parsed MSM messages to rtcm(). The cases cover GSV cycle assembly and expiry, used
 * marks from GSA and their expiry, MSM rows as the inventory when NMEA is absent, batches that
 * follow epochs, merging within one epoch or cycle, the inventory built from legacy 1004 rows, and
 * a dropped sentence discarding a cycle.
 */
#include "internal/source/signals_store.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>

#include "internal/rtcm/test_messages.h"
#include "tervik/receiver/test_frames.h"

namespace korvex::source {
namespace {

using namespace std::chrono_literals;
using tervik::receiver::Frame;
using tervik::receiver::Protocol;
namespace rtcmtest = tervik::rtcm::testing;

// Every frame and query uses this fixed time unless the test gives an offset from it.
const tervik::Time kT0 = tervik::Time::FromUnixNano(1'700'000'000'000'000'000);

// The store driven as the session drives it.
struct Store {
  signalStore store;

  void nmea(std::string_view body, tervik::Time at = kT0) {
    const std::string line = tervik::receiver::testing::NMEALine(body, "");
    Frame f{.Protocol = Protocol::NMEA, .Data = tervik::receiver::testing::ToBytes(line), .Timestamp = at};
    // The sentence type sits at characters 2..4 of the body, after the two-letter talker.
    const bool gsv = body.substr(2, 3) == "GSV";
    // A refused frame clears the pending cycles and drops a GSV sentence, as the session does
    // after a decode error.
    if (!store.update(f)) {
      store.clearPending();
      if (gsv) return;
    }
    if (gsv) store.gsv(line, body.substr(0, 2), at);
  }

  // Builds an MSM payload, feeds its frame to the trackers, then hands rtcm() the light ParseMSM
  // result, which is alternative 1 of the value.
  void msm(int type, int station, std::uint32_t epoch, std::uint64_t sats, std::uint32_t sigs,
           std::vector<std::uint16_t> cn, tervik::Time at = kT0) {
    auto payload = rtcmtest::build(
        {.type = type, .station = station, .epoch = epoch, .satMask = sats, .sigMask = sigs, .cn = std::move(cn)});
    Frame f{.Protocol = Protocol::RTCM, .Data = rtcmtest::Frame(payload), .Timestamp = at};
    store.update(f);
    tervik::rtcm::RTCMMessage m;
    m.Type = type;
    m.Length = static_cast<int>(payload.size());
    m.Data = f.Data;
    m.StationID = static_cast<std::uint16_t>(station);
    auto parsed = tervik::rtcm::ParseMSM(&m);
    // ASSERT in a void helper returns only from the helper; the test itself goes on.
    ASSERT_TRUE(parsed) << parsed.error().Text();
    store.rtcm(m, std::cref(*parsed), at);
  }
};

// Each row becomes "label/ID", which checks the matching and the ordering at once.
std::vector<std::string> labels(const std::vector<Signal>& rows) {
  std::vector<std::string> out;
  for (const Signal& r : rows) out.push_back(r.Label + "/" + r.ID);
  return out;
}

TEST(SignalStoreTest, GSVCycleRowsAndExpiry) {
  Store s;
  // There is no cycle for sentence 2 yet, so it is dropped without starting one.
  s.nmea("GPGSV,2,2,05,09,00,100,30");  // sentence 2 first: ignored
  // The four satellites cover the edge cases in turn: 05 is fully valid, 07 has an empty SNR, 08
  // has elevation 0 and 12 has elevation 91.
  s.nmea("GPGSV,2,1,05,05,45,120,40,07,10,359,,08,0,100,31,12,91,100,20");
  EXPECT_TRUE(s.store.snapshot(kT0).first.empty());  // not complete yet
  s.nmea("GPGSV,2,2,05,09,00,100,30");
  auto [rows, inventory] = s.store.snapshot(kT0);
  // Sorted by text, the rows are 05, 07, 08, 09 and 12, so rows[2] is 08 and rows[4] is 12.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(inventory.InViewCount, 5);
  EXPECT_EQ(rows[0].Label, "G05");
  EXPECT_EQ(rows[0].ID, "GSV ?");
  EXPECT_TRUE(rows[0].Valid);
  EXPECT_TRUE(rows[0].SkyValid);
  EXPECT_FALSE(rows[1].Valid);  // empty SNR
  EXPECT_EQ(rows[1].CNR, 0);
  EXPECT_TRUE(rows[1].SkyValid);
  EXPECT_FALSE(rows[2].SkyValid);  // elevation 0
  EXPECT_FALSE(rows[4].SkyValid);  // elevation 91

  // At 31 s the batch is older than its 30 s limit and is pruned.
  EXPECT_TRUE(s.store.snapshot(kT0.Add(31s)).first.empty());
  EXPECT_TRUE(s.store.rows(kT0.Add(31s)).empty());
}

TEST(SignalStoreTest, UsedMarksComeFromGSA) {
  Store s;
  s.nmea("GPGSA,A,3,05,,,,,,,,,,,,1.0,1.0,1.0");
  s.nmea("GPGSV,1,1,02,05,45,120,40,07,10,200,35");
  auto [rows, inventory] = s.store.snapshot(kT0);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].Used);
  EXPECT_EQ(rows[0].UsageUpdated, kT0);
  EXPECT_FALSE(rows[1].Used);
  EXPECT_EQ(inventory.UsedCount, 1);
  // The used set expires after 10 s, the rows stay.
  auto later = s.store.snapshot(kT0.Add(11s)).first;
  ASSERT_EQ(later.size(), 2u);
  EXPECT_FALSE(later[0].Used);
}

TEST(SignalStoreTest, MSMRowsServeOnlyWithoutNMEA) {
  Store s;
  // These MSM7 values are sixteenths: 640 gives a CNR of 40 here, and below 720 gives 45, 560
  // gives 35 and 480 gives 30.
  s.msm(1077, 3, 1000, rtcmtest::satSlots({5}), rtcmtest::sigSlots({2, 16}), {640, 512});
  s.msm(1127, 3, 1000, rtcmtest::satSlots({21}), rtcmtest::sigSlots({2}), {480});
  auto [rows, inventory] = s.store.snapshot(kT0);
  EXPECT_EQ(labels(rows), (std::vector<std::string>{"C21/MSM 2", "G05/MSM 16", "G05/MSM 2"}));
  EXPECT_EQ(rows[0].Source, "RTCM \u00b7 station 3");
  EXPECT_DOUBLE_EQ(rows[2].CNR, 40);
  EXPECT_EQ(inventory.Source, Protocol::RTCM);
  EXPECT_EQ(inventory.StationID, 3);

  // Once NMEA has satellites in view, the snapshot switches to the NMEA source and leaves out the
  // RTCM rows.
  s.nmea("GPGSV,1,1,01,05,45,120,40");
  auto withNMEA = s.store.snapshot(kT0).first;
  EXPECT_EQ(labels(withNMEA), (std::vector<std::string>{"G05/GSV ?"}));
}

TEST(SignalStoreTest, MSMBatchesFollowEpochs) {
  Store s;
  s.msm(1077, 3, 1000, rtcmtest::satSlots({5, 7}), rtcmtest::sigSlots({2}), {640, 640});
  s.msm(1097, 3, 1000, rtcmtest::satSlots({11}), rtcmtest::sigSlots({2}), {640});
  EXPECT_EQ(s.store.rows(kT0).size(), 3u);
  // Message type 1074 has a key of its own, and its MSM4 value of 40 is kept as 40.
  s.msm(1074, 3, 2000, rtcmtest::satSlots({9}), rtcmtest::sigSlots({2}), {40});
  // MSM4 and MSM7 keep separate batches; a new MSM7 epoch replaces the old GPS MSM7 rows.
  EXPECT_EQ(s.store.rows(kT0).size(), 4u);
  // A new epoch for the 1077 key drops satellites 05 and 07 and keeps only 12.
  s.msm(1077, 3, 2000, rtcmtest::satSlots({12}), rtcmtest::sigSlots({2}), {640});
  std::vector<std::string> sats;
  for (const Signal& r : s.store.rows(kT0)) sats.push_back(r.System + r.Satellite);
  EXPECT_EQ(sats, (std::vector<std::string>{"GAL11", "GPS09", "GPS12"}));
  // The next epoch keeps satellite 12 with a new value and adds 14.
  s.msm(1077, 3, 3000, rtcmtest::satSlots({12, 14}), rtcmtest::sigSlots({2}), {720, 640});
  std::vector<std::string> values;
  for (const Signal& r : s.store.rows(kT0)) values.push_back(fmt::format("{}{} {:g}", r.System, r.Satellite, r.CNR));
  EXPECT_EQ(values, (std::vector<std::string>{"GAL11 40", "GPS09 40", "GPS12 45", "GPS14 40"}));
}

TEST(SignalStoreTest, RowsOfOneEpochOrCycleMergeByIdentityWhateverTheirOrder) {
  Store s;
  // One epoch in three messages: later satellites, then earlier ones, then a repeat of 12.
  s.msm(1077, 3, 1000, rtcmtest::satSlots({12, 14}), rtcmtest::sigSlots({2}), {640, 640});
  s.msm(1077, 3, 1000, rtcmtest::satSlots({5, 13}), rtcmtest::sigSlots({2}), {560, 480});
  s.msm(1077, 3, 1000, rtcmtest::satSlots({12}), rtcmtest::sigSlots({2, 3}), {720, 400});
  std::vector<std::string> values;
  for (const Signal& r : s.store.rows(kT0)) values.push_back(fmt::format("{} {} {:g}", r.Satellite, r.ID, r.CNR));
  EXPECT_EQ(values, (std::vector<std::string>{"05 MSM 2 35", "12 MSM 2 45", "13 MSM 2 30", "14 MSM 2 40",
                                              "12 MSM 3 25"}));
  // A cycle that lists 09 after 10 and 05 twice keeps one row each, the last 05. (The trackers
  // refuse a repeated satellite before a session's cycle gets it; the store is fed directly.)
  for (const char* body : {"GPGSV,2,1,04,10,45,120,40,05,10,200,31,09,20,100,30,05,30,300,33", "GPGSV,2,2,04"}) {
    // Fed to the store directly, skipping the trackers.
    s.store.gsv(tervik::receiver::testing::NMEALine(body, ""), "GP", kT0);
  }
  std::vector<std::string> nmea;
  for (const Signal& r : s.store.rows(kT0)) {
    if (r.Source == "NMEA") nmea.push_back(fmt::format("{} {:g} {}", r.Satellite, r.CNR, r.Azimuth));
  }
  // The rows are sorted by text, and 05 keeps its last values: 33 and azimuth 300.
  EXPECT_EQ(nmea, (std::vector<std::string>{"05 33 300", "09 30 100", "10 40 120"}));
}

TEST(SignalStoreTest, Legacy1004RowsMakeTheirOwnInventory) {
  Store s;
  // Only the 1004 messages of the captured stream are decoded and stored.
  for (tervik::rtcm::RTCMMessage& m : rtcm::testing::CaptureMessages("pyrtcm_NTRIP-USCL00CHL0.log")) {
    if (m.Type != 1004) continue;
    rtcm::Decoded d = rtcm::DecodeSignalMessage(&m);
    ASSERT_TRUE(d.Record);
    s.store.rtcm(m, std::cref(*d.Record), kT0);
  }
  auto [rows, inventory] = s.store.snapshot(kT0);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(inventory.Source, Protocol::RTCM);
  EXPECT_TRUE(inventory.UsedAvailable);
  EXPECT_EQ(inventory.UsedCount, inventory.InViewCount);
  for (const Signal& row : rows) {
    EXPECT_EQ(row.Source, StationLabel(inventory.StationID));
    // Labels come from the GPS inventory that snapshot() builds from the L1 and L2 rows.
    EXPECT_EQ(row.Label, "G" + row.Satellite);
    EXPECT_TRUE(row.ID == "L1" || row.ID == "L2") << row.ID;
  }
}

TEST(SignalStoreTest, DroppedSentenceDiscardsCycle) {
  Store s;
  s.nmea("GPGSV,2,1,05,05,45,120,40,07,10,359,,08,0,100,31,12,91,100,20");
  // Together these calls mimic what the session does after a dropped sentence, so sentence 2 then
  // finds no cycle.
  s.store.invalidate();
  s.store.clearPending();
  s.nmea("GPGSV,2,2,05,09,00,100,30");
  EXPECT_TRUE(s.store.rows(kT0).empty());
}

}  // namespace
}  // namespace korvex::source
