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
#include "tests/rtcm_capture_counts.h"
#include "tests/support/test_data.h"

namespace tervik::receiver {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Counts = std::map<int, int>;

const fs::path kData = korvex::testing::TestDataRoot();

Bytes readFile(const fs::path& path) {
  const std::string text = korvex::testing::ReadFile(path);
  return Bytes(text.begin(), text.end());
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

TEST(DecoderRealData, RTCMCapturesGiveTheManifestCounts) {
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(kData / "rtcm3")) {
    const std::string name = entry.path().filename().string();
    auto want = korvex::testing::RTCMCaptureCounts().find(name);
    ASSERT_NE(want, korvex::testing::RTCMCaptureCounts().end()) << "no expected counts for " << name;
    Decoded d = decodeEveryWay(entry.path());
    Counts got;
    for (const Frame& f : d.frames) {
      if (f.Protocol == Protocol::RTCM) ++got[f.ID];  // the u-blox base log also carries NMEA
    }
    EXPECT_EQ(got, want->second) << name;
    ++files;
  }
  EXPECT_EQ(files, korvex::testing::RTCMCaptureCounts().size());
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
