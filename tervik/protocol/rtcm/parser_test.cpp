#include "tervik/protocol/rtcm/parser.h"

#include <gtest/gtest.h>

#include <map>

#include "tervik/protocol/rtcm/test_frames.h"
#include "tests/rtcm_capture_counts.h"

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

TEST(Parser, RealCapturesByteByByteAndInRuns) {
  for (const auto& [file, want] : korvex::testing::RTCMCaptureCounts()) {
    SCOPED_TRACE(file);
    const auto capture = testing::ReadCapture(file);
    ASSERT_FALSE(capture.empty());
    Parser p;
    Fed run = feedAll(p, capture);
    std::map<int, int> counts;
    for (const RTCMMessage& m : run.messages) {
      ++counts[m.Type];
      ASSERT_EQ(m.Data.size(), static_cast<std::size_t>(m.Length) + 6);
    }
    EXPECT_EQ(counts, want);
    EXPECT_TRUE(run.errors.empty());

    // The same bytes in runs give the same frames.
    Parser inRuns;
    std::vector<RTCMMessage> messages;
    for (std::size_t i = 0; i < capture.size(); i += 777) {
      inRuns.Feed(std::span(capture).subspan(i, std::min<std::size_t>(777, capture.size() - i)),
                  [&](FeedResult&& r) { if (r.message) messages.push_back(std::move(*r.message)); });
    }
    ASSERT_EQ(messages.size(), run.messages.size());
    for (std::size_t k = 0; k < messages.size(); ++k) EXPECT_EQ(messages[k].Data, run.messages[k].Data);
  }
}

}  // namespace
}  // namespace tervik::rtcm
