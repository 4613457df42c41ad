// Every decoder against truncated and bit-flipped frames: no read outside the frame (the frames
// are copied into buffers of exactly their size, for the address sanitizer), only the error texts
// the decoders define, and a summary for everything that is not a decode failure.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "internal/rtcm/decode.h"
#include "internal/rtcm/test_messages.h"

namespace korvex::rtcm {
namespace {

using testing::BitWriter;
using testing::MessageOf;
using testing::MSMFixture;

const std::regex kKnownErrors(
    "unsupported RTCM message type: type -?[0-9]+|message too short for GPS header|truncated RTCM 1004 "
    "observations|decode failed|message too short for (station coordinates|antenna descriptor|receiver "
    "info|(GPS|GLONASS|BeiDou|Galileo) ephemeris)|invalid satellite ID: [0-9]+|invalid number of biases: 0");

// One message of every kind the decoders handle: the first of each number in the real captures,
// and hand-made ones for the numbers the captures lack.
std::vector<tervik::rtcm::RTCMMessage> seeds() {
  std::map<int, tervik::rtcm::RTCMMessage> byType;
  for (const std::string& name : testing::CaptureNames()) {
    for (auto& m : testing::CaptureMessages(name)) byType.try_emplace(m.Type, std::move(m));
  }
  for (int type : {1071, 1082, 1093, 1101, 1112, 1125, 1131}) {
    MSMFixture f;
    f.type = type;
    byType.try_emplace(type, MessageOf(f.build()));
  }
  auto ssr = [](int type, int sats) {
    BitWriter w;
    w.put(static_cast<std::uint64_t>(type), 12).put(1000, 20).put(0, 30).put(static_cast<std::uint64_t>(sats), 6);
    for (int i = 1; i <= sats; ++i) w.put(static_cast<std::uint64_t>(i), 6);
    for (int i = 1; i <= sats; ++i) w.put(static_cast<std::uint64_t>(i), 6).put(2, 5).put(0x5A5A5A5A5A5Aull, 47).put(0x5A5A5A5A5A5Aull, 47);
    for (int i = 0; i < sats * 4; ++i) w.put(0x3C3C3C3C3C3Cull, 48);
    return MessageOf(w);
  };
  for (int type : {1061, 1062, 1067, 1068, 1266, 1268, 1269}) byType.try_emplace(type, ssr(type, 3));
  std::vector<tervik::rtcm::RTCMMessage> out;
  for (auto& [type, m] : byType) out.push_back(std::move(m));
  return out;
}

tervik::rtcm::RTCMMessage withData(const tervik::rtcm::RTCMMessage& seed, std::vector<std::uint8_t> data) {
  tervik::rtcm::RTCMMessage m;
  m.Type = seed.Type;
  m.StationID = seed.StationID;
  m.Length = seed.Length;
  m.Timestamp = seed.Timestamp;
  m.Data = std::move(data);
  return m;
}

void checkOutcome(tervik::rtcm::RTCMMessage& m, const std::string& what) {
  const Decoded d = DecodeSignalMessage(&m);
  if (d.Err) {
    ASSERT_TRUE(std::regex_match(d.Err.Text(), kKnownErrors)) << what << ": " << d.Err.Text();
  }
  if (d.Err == ErrDecodeFailed) {
    EXPECT_TRUE(m.Summary.empty()) << what;
    return;
  }
  EXPECT_TRUE(m.Summary.starts_with(fmt::format("RTCM {}(", m.Type))) << what << ": " << m.Summary;
}

TEST(Robustness, SeedsCoverEveryDecoder) {
  std::set<int> types;
  for (const auto& m : seeds()) types.insert(m.Type);
  for (int t : {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1019, 1020, 1033, 1042,
                1046, 1057, 1058, 1059, 1060, 1061, 1062, 1063, 1064, 1065, 1066, 1067, 1068, 1265, 1266, 1267, 1268,
                1269, 1270, 1071, 1074, 1077, 1082, 1084, 1087, 1093, 1094, 1097, 1101, 1107, 1112, 1114, 1117, 1124,
                1125, 1127, 1131, 1137}) {
    EXPECT_TRUE(types.contains(t)) << t;
  }
}

TEST(Robustness, TruncatedFrames) {
  // Below these frame sizes a decoder must give its too-short error.
  const std::map<int, std::pair<std::size_t, std::string>> tooShort = {
      {1004, {8, "message too short for GPS header"}},
      {1005, {10, "decode failed"}},
      {1006, {10, "decode failed"}},
      {1007, {10, "message too short for antenna descriptor"}},
      {1008, {10, "message too short for antenna descriptor"}},
      {1033, {10, "message too short for receiver info"}},
      {1019, {15, "message too short for GPS ephemeris"}},
      {1020, {15, "message too short for GLONASS ephemeris"}},
      {1042, {15, "message too short for BeiDou ephemeris"}},
      {1046, {15, "message too short for Galileo ephemeris"}},
      {1077, {10, "decode failed"}},
  };
  for (const auto& seed : seeds()) {
    for (std::size_t len = 0; len <= seed.Data.size(); ++len) {
      auto m = withData(seed, std::vector<std::uint8_t>(seed.Data.begin(), seed.Data.begin() + static_cast<long>(len)));
      const std::string what = fmt::format("{} cut to {} bytes", seed.Type, len);
      checkOutcome(m, what);
      auto rule = tooShort.find(seed.Type);
      if (rule != tooShort.end() && len < rule->second.first) {
        auto again = withData(seed, m.Data);
        EXPECT_EQ(DecodeSignalMessage(&again).Err.Text(), rule->second.second) << what;
      }
    }
  }
}

TEST(Robustness, BitFlippedFrames) {
  int decoded = 0;
  for (const auto& seed : seeds()) {
    for (std::size_t bit = 0; bit < seed.Data.size() * 8; ++bit) {
      std::vector<std::uint8_t> data = seed.Data;
      data[bit / 8] ^= static_cast<std::uint8_t>(0x80u >> (bit % 8));
      // The number and station follow the flipped bits, as the frame parser would read them.
      auto m = MessageOf(std::move(data));
      m.Timestamp = seed.Timestamp;
      checkOutcome(m, fmt::format("{} with bit {} flipped (now {})", seed.Type, bit, m.Type));
      ++decoded;
    }
  }
  EXPECT_GT(decoded, 50000);
}

// Every frame of every real capture decodes without a decode failure, except SSR messages laid
// out after the standard: this system reads its own SSR layout, in which their satellite lists
// can hold ID 0.
TEST(Robustness, RealCapturesDecode) {
  for (const std::string& name : testing::CaptureNames()) {
    for (auto& m : testing::CaptureMessages(name)) {
      const Decoded d = DecodeSignalMessage(&m);
      if (d.Err == ErrDecodeFailed) {
        ASSERT_GE(m.Type, 1057) << name << " " << m.Type;
        continue;
      }
      if (d.Err) checkOutcome(m, name);
      EXPECT_TRUE(m.Summary.starts_with(fmt::format("RTCM {}({:03d}): ", m.Type, m.Length))) << m.Summary;
    }
  }
}

}  // namespace
}  // namespace korvex::rtcm
