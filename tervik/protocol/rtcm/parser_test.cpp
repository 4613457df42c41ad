#include "tervik/protocol/rtcm/parser.h"

#include <gtest/gtest.h>

#include <map>

#include "tervik/protocol/rtcm/test_frames.h"

namespace tervik::rtcm {
namespace {

using testing::BitWriter;
using testing::Frame;

std::vector<std::uint8_t> payload1005(int station) {
  BitWriter w;
  w.put(1005, 12)
      .put(static_cast<std::uint64_t>(station), 12)
      .put(0x0123456789ABCDEF, 64)
      .put(0xFEDCBA9876543210, 64);
  return w.bytes();
}

// Feeds bytes one at a time and collects every completed message and every error.
struct Fed {
  std::vector<RTCMMessage> messages;
  std::vector<std::string> errors;
};

Fed feedAll(Parser& p, std::span<const std::uint8_t> bytes) {
  Fed run;
  for (std::uint8_t b : bytes) {
    FeedResult r = p.Feed(b);
    EXPECT_EQ(r.complete, r.message.has_value());
    if (r.message) run.messages.push_back(std::move(*r.message));
    if (r.err) run.errors.push_back(r.err.Text());
  }
  return run;
}

TEST(Parser, FrameCompletesOnLastCRCByte) {
  const auto frame = Frame(payload1005(4095));
  Parser p;
  for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
    FeedResult r = p.Feed(frame[i]);
    ASSERT_FALSE(r.complete) << "byte " << i;
    ASSERT_FALSE(r.err);
  }
  const Time before = Time::Now();
  FeedResult r = p.Feed(frame.back());
  ASSERT_TRUE(r.complete);
  ASSERT_TRUE(r.message);
  EXPECT_FALSE(r.err);
  EXPECT_EQ(r.message->Type, 1005);
  EXPECT_EQ(r.message->StationID, 4095);
  EXPECT_EQ(r.message->Length, static_cast<int>(frame.size() - 6));
  EXPECT_EQ(r.message->Data, frame);
  EXPECT_TRUE(r.message->Summary.empty());
  EXPECT_FALSE(r.message->Timestamp < before);
}

TEST(Parser, DamagedFramesAreDroppedWhole) {
  const auto good = Frame(payload1005(1));
  auto bad = Frame(payload1005(2), /*corruptCRC=*/true);
  // A valid frame hidden in the payload of a damaged one is consumed with it.
  auto hiding = Frame(std::vector<std::uint8_t>(good.size() + 4, 0x55), true);
  std::copy(good.begin(), good.end(), hiding.begin() + 3);

  std::vector<std::uint8_t> stream = {0x00, 0xFF};
  for (const auto& part : {bad, good, hiding, good})
    stream.insert(stream.end(), part.begin(), part.end());
  Parser p;
  Fed run = feedAll(p, stream);
  EXPECT_TRUE(run.errors.empty());
  ASSERT_EQ(run.messages.size(), 2u);
  EXPECT_EQ(run.messages[0].Data, good);
  EXPECT_EQ(run.messages[1].Data, good);
}

TEST(Parser, ZeroLengthHeaderIsAnErrorAndHuntingResumes) {
  Parser p;
  std::vector<std::uint8_t> stream = {0xD3, 0x00, 0x00};
  const auto good = Frame(payload1005(9));
  stream.insert(stream.end(), good.begin(), good.end());
  Fed run = feedAll(p, stream);
  EXPECT_EQ(run.errors, std::vector<std::string>{"invalid rtcm payload length 0"});
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_EQ(run.messages[0].StationID, 9);
}

TEST(Parser, ShortPayloadAndReservedBits) {
  Parser p;
  Fed run = feedAll(p, Frame({0x3E, 0xD0}));
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_EQ(run.messages[0].Type, -1);
  EXPECT_EQ(run.messages[0].StationID, 0);
  EXPECT_EQ(run.messages[0].Length, 2);

  // Reserved bits are not this parser's concern: the CRC decides.
  auto reserved = Frame(payload1005(3));
  reserved[1] |= 0x80;
  const std::uint32_t crc = Rtk_CRC24q(std::span(reserved).first(reserved.size() - 3));
  reserved[reserved.size() - 3] = static_cast<std::uint8_t>(crc >> 16);
  reserved[reserved.size() - 2] = static_cast<std::uint8_t>(crc >> 8);
  reserved[reserved.size() - 1] = static_cast<std::uint8_t>(crc);
  run = feedAll(p, reserved);
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_EQ(run.messages[0].Type, 1005);
}

TEST(Parser, LongestPayload) {
  std::vector<std::uint8_t> payload = payload1005(5);
  payload.resize(1023, 0xAB);
  const auto frame = Frame(payload);
  Parser p;
  Fed run = feedAll(p, frame);
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_EQ(run.messages[0].Length, 1023);
  EXPECT_EQ(run.messages[0].Data, frame);
}

TEST(Parser, RealCapturesByteByByte) {
  struct Case {
    std::string file;
    std::map<int, int> counts;
  };
  const std::vector<Case> cases = {
      {"swift_week-rollover-STR24.rtcm3",
       {{1006, 113},
        {1008, 113},
        {1013, 113},
        {1019, 314},
        {1020, 205},
        {1033, 114},
        {1042, 44},
        {1044, 3},
        {1045, 28},
        {1046, 28},
        {1074, 1133},
        {1084, 1134},
        {1094, 1134},
        {1114, 1134},
        {1124, 1134},
        {1230, 113}}},
      {"pygnssutils_ntrip_encode_none.bin",
       {{1006, 7},
        {1013, 1},
        {1019, 33},
        {1020, 33},
        {1033, 7},
        {1042, 33},
        {1046, 33},
        {1077, 33},
        {1087, 33},
        {1097, 33},
        {1127, 32},
        {1230, 7},
        {4094, 7}}},
      {"pyrtcm_NTRIP-USCL00CHL0.log",
       {{1001, 1}, {1002, 1}, {1003, 1}, {1004, 1}, {1005, 1}, {1006, 1}, {1007, 1},
        {1008, 1}, {1009, 1}, {1010, 1}, {1011, 1}, {1012, 1}, {1013, 1}, {1019, 1},
        {1020, 1}, {1029, 1}, {1033, 1}, {1042, 1}, {1045, 1}, {1046, 1}, {1076, 1},
        {1077, 1}, {1086, 1}, {1087, 1}, {1096, 1}, {1097, 1}, {1106, 1}, {1107, 1},
        {1116, 1}, {1117, 1}, {1126, 1}, {1127, 1}, {1136, 1}, {1137, 1}, {1230, 1}}},
      {"swift_clk.rtcm",
       {{1059, 53},
        {1060, 53},
        {1065, 53},
        {1066, 53},
        {1242, 53},
        {1243, 53},
        {1260, 53},
        {1261, 53},
        {1264, 4},
        {1265, 53},
        {1267, 53},
        {1270, 54}}},
      {"pyrtcm_NTRIP-1300-1302.log",
       {{1057, 7},
        {1058, 7},
        {1059, 7},
        {1063, 7},
        {1064, 7},
        {1065, 7},
        {1240, 6},
        {1241, 6},
        {1242, 6},
        {1300, 6},
        {1302, 6}}},
      {"pygnssutils_pygpsdata-rtcm3.log",
       {{1005, 158}, {1077, 158}, {1087, 158}, {1097, 158}, {1127, 158}, {1230, 158}, {4072, 158}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto capture = testing::ReadCapture(c.file);
    ASSERT_FALSE(capture.empty());
    Parser p;
    Fed run = feedAll(p, capture);
    std::map<int, int> counts;
    for (const RTCMMessage& m : run.messages) {
      ++counts[m.Type];
      ASSERT_EQ(m.Data.size(), static_cast<std::size_t>(m.Length) + 6);
    }
    EXPECT_EQ(counts, c.counts);
    EXPECT_TRUE(run.errors.empty());
  }
}

}  // namespace
}  // namespace tervik::rtcm
