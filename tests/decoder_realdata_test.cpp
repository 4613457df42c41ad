// The frame decoder over the real receiver logs and RTCM captures in the shared test data.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tervik/receiver/decoder.h"

namespace tervik::receiver {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Counts = std::map<int, int>;

const fs::path kData = KORVEX_TESTDATA;

Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Decoded {
  std::vector<Frame> frames;
  std::uint64_t nmeaErrors = 0;
};

Decoded decode(const Bytes& data, std::size_t chunk) {
  Decoder d;
  Decoded out;
  for (std::size_t i = 0; i < data.size(); i += chunk) {
    d.Feed(std::span(data).subspan(i, std::min(chunk, data.size() - i)),
           [&](Frame&& f) { out.frames.push_back(std::move(f)); });
  }
  out.nmeaErrors = d.NMEAErrors();
  return out;
}

// Byte-at-a-time, 4096-byte reads and the whole file at once must give the same frames.
Decoded decodeEveryWay(const fs::path& path) {
  Bytes data = readFile(path);
  EXPECT_FALSE(data.empty()) << path;
  Decoded whole = decode(data, data.size() + 1);
  for (std::size_t chunk : {std::size_t{1}, std::size_t{4096}}) {
    Decoded other = decode(data, chunk);
    EXPECT_EQ(other.nmeaErrors, whole.nmeaErrors) << path << " chunk " << chunk;
    EXPECT_TRUE(std::equal(other.frames.begin(), other.frames.end(), whole.frames.begin(),
                           whole.frames.end(), [](const Frame& a, const Frame& b) {
                             return a.Protocol == b.Protocol && a.ID == b.ID && a.Data == b.Data &&
                                    a.NMEAErrors == b.NMEAErrors;
                           }))
        << path << " chunk " << chunk;
  }
  return whole;
}

// CRC-valid frames per message number, as counted in the captures' manifest.
const std::map<std::string, Counts>& rtcmManifest() {
  static const std::map<std::string, Counts> m = {
      {"swift_week-rollover-STR24.rtcm3",
       {{1006, 113}, {1008, 113}, {1013, 113}, {1019, 314}, {1020, 205}, {1033, 114}, {1042, 44},
        {1044, 3}, {1045, 28}, {1046, 28}, {1074, 1133}, {1084, 1134}, {1094, 1134}, {1114, 1134},
        {1124, 1134}, {1230, 113}}},
      {"pygnssutils_ntrip_encode_none.bin",
       {{1006, 7}, {1013, 1}, {1019, 33}, {1020, 33}, {1033, 7}, {1042, 33}, {1046, 33}, {1077, 33},
        {1087, 33}, {1097, 33}, {1127, 32}, {1230, 7}, {4094, 7}}},
      {"pyrtcm_NTRIP-USCL00CHL0.log",
       [] {
         Counts c;
         for (int n : {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012,
                       1013, 1019, 1020, 1029, 1033, 1042, 1045, 1046, 1076, 1077, 1086, 1087,
                       1096, 1097, 1106, 1107, 1116, 1117, 1126, 1127, 1136, 1137, 1230}) {
           c[n] = 1;
         }
         return c;
       }()},
      {"swift_clk.rtcm",
       {{1059, 53}, {1060, 53}, {1065, 53}, {1066, 53}, {1242, 53}, {1243, 53}, {1260, 53},
        {1261, 53}, {1264, 4}, {1265, 53}, {1267, 53}, {1270, 54}}},
      {"pyrtcm_NTRIP-1300-1302.log",
       {{1057, 7}, {1058, 7}, {1059, 7}, {1063, 7}, {1064, 7}, {1065, 7}, {1240, 6}, {1241, 6},
        {1242, 6}, {1300, 6}, {1302, 6}}},
      {"pygnssutils_pygpsdata-rtcm3.log",
       {{1005, 158}, {1077, 158}, {1087, 158}, {1097, 158}, {1127, 158}, {1230, 158},
        {4072, 158}}},
  };
  return m;
}

TEST(DecoderRealData, RTCMCapturesGiveTheManifestCounts) {
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(kData / "rtcm3")) {
    const std::string name = entry.path().filename().string();
    auto want = rtcmManifest().find(name);
    ASSERT_NE(want, rtcmManifest().end()) << "no expected counts for " << name;
    Decoded d = decodeEveryWay(entry.path());
    Counts got;
    for (const Frame& f : d.frames) {
      if (f.Protocol == Protocol::RTCM) ++got[f.ID];  // the u-blox base log also carries NMEA
    }
    EXPECT_EQ(got, want->second) << name;
    ++files;
  }
  EXPECT_EQ(files, rtcmManifest().size());
}

// Sentences in a line-oriented log: from the last "$" of each line, printable to its end, with a
// matching checksum. A line-level view of what the decoder must find.
std::vector<std::string> checksummedLines(const Bytes& data) {
  std::vector<std::string> out;
  auto begin = data.begin();
  for (auto lf = std::find(begin, data.end(), '\n'); lf != data.end();
       begin = lf + 1, lf = std::find(begin, data.end(), '\n')) {
    std::string line(begin, lf + 1);
    auto dollar = line.rfind('$');
    if (dollar == std::string::npos) continue;
    std::string s = line.substr(dollar);
    bool printable = std::all_of(s.begin(), s.end() - 1, [](char c) {
      auto b = static_cast<unsigned char>(c);
      return (b >= 0x20 && b <= 0x7E) || b == '\r';
    });
    std::string body = s.substr(0, s.find_last_not_of("\r\n") + 1);
    if (!printable || body.size() < 6 || body[body.size() - 3] != '*') continue;
    unsigned sum = 0;
    for (std::size_t i = 1; i + 3 < body.size(); ++i) sum ^= static_cast<unsigned char>(body[i]);
    if (std::stoul(body.substr(body.size() - 2), nullptr, 16) == sum) out.push_back(s);
  }
  return out;
}

TEST(DecoderRealData, NMEALogsGiveEveryChecksummedSentence) {
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(kData / "nmea")) {
    const std::string name = entry.path().filename().string();
    Decoded d = decodeEveryWay(entry.path());
    std::vector<std::string> sentences;
    for (const Frame& f : d.frames) {
      if (f.Protocol == Protocol::NMEA) sentences.emplace_back(f.Data.begin(), f.Data.end());
    }
    EXPECT_EQ(sentences, checksummedLines(readFile(entry.path()))) << name;
    EXPECT_GT(sentences.size(), 10u) << name;
    if (name == "gpsd_gpsdf.log") {
      // 46 truncated $PGLOR lines end in a wrong "*00": each is rejected, nothing else is.
      EXPECT_EQ(sentences.size(), 1455u);
      EXPECT_EQ(d.nmeaErrors, 46u);
    }
    ++files;
  }
  EXPECT_EQ(files, 11u);
}

}  // namespace
}  // namespace tervik::receiver
