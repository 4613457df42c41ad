#include "internal/source/log_lines.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "internal/source/message_log.h"
#include "tervik/base/strings.h"
#include "tervik/protocol/rtcm/parser.h"
#include "tervik/receiver/decoder.h"
#include "tests/support/test_data.h"

namespace korvex::source {
namespace {

using tervik::receiver::Frame;
using tervik::receiver::Protocol;

// The line each frame got when it was written at once: the sentence, the message the RTCM parser
// cut from the frame, the ALS frame's name.
std::string eagerLine(const Frame& frame, tervik::rtcm::Parser& parser, tervik::Time& at) {
  const std::string_view text(reinterpret_cast<const char*>(frame.Data.data()), frame.Data.size());
  switch (frame.Protocol) {
    case Protocol::NMEA:
      return "[ASCII] " + std::string(tervik::TrimSpace(text));
    case Protocol::RTCM: {
      std::string line;
      parser.Feed(frame.Data, [&](tervik::rtcm::FeedResult&& fed) {
        if (!fed.complete) return;
        at = fed.message->Timestamp;
        line = rtcmInfo(*fed.message);
      });
      return line;
    }
    default:
      return bxfInfo(frame.Data[2], frame.Data[3], std::span(frame.Data).subspan(6, frame.Data.size() - 8));
  }
}

// Every frame of real captures of each kind, kept and written out later, and written out at once.
TEST(LogLines, KeptLinesReadAsTheyWereWrittenOnRealCaptures) {
  std::size_t compared = 0;
  for (const char* folder : {"nmea", "rtcm3"}) {
    for (const auto& entry : std::filesystem::directory_iterator(testing::TestDataRoot() / folder)) {
      const std::string bytes = testing::ReadFile(entry.path());
      tervik::receiver::Decoder decoder;
      tervik::rtcm::Parser parser;
      logLines kept;
      std::vector<std::string> eager;
      decoder.Feed({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, [&](Frame&& frame) {
        tervik::Time at;
        eager.push_back(eagerLine(frame, parser, at));
        switch (frame.Protocol) {
          case Protocol::NMEA:
            kept.nmea(tervik::TrimSpace({reinterpret_cast<const char*>(frame.Data.data()), frame.Data.size()}));
            break;
          case Protocol::RTCM:
            kept.rtcm(frame.Data, at);
            break;
          default:
            kept.als(frame.Data);
        }
        // Read in pieces, as the window does, so that the ring wraps between reads.
        if (kept.count() % 700 != 0) return;
        std::uint64_t next = 0;
        const auto lines = logLines::lines(kept.since(kept.count() - 700, next));
        ASSERT_EQ(lines.size(), 700u);
        for (std::size_t i = 0; i < lines.size(); ++i) {
          ASSERT_EQ(lines[i], eager[eager.size() - 700 + i]) << entry.path().filename();
          ++compared;
        }
      });
    }
  }
  EXPECT_GT(compared, 15000u);
}

TEST(LogLines, KeepsTheLastThousand) {
  logLines kept;
  for (int i = 0; i < 1500; ++i) kept.text(std::to_string(i));
  std::uint64_t next = 0;
  auto lines = logLines::lines(kept.since(0, next));
  EXPECT_EQ(next, 1500u);
  ASSERT_EQ(lines.size(), 1000u);
  EXPECT_EQ(lines.front(), "500");
  EXPECT_EQ(lines.back(), "1499");
  EXPECT_EQ(logLines::lines(kept.since(1498, next)), (std::vector<std::string>{"1498", "1499"}));
  EXPECT_TRUE(kept.since(5000, next).empty());
}

}  // namespace
}  // namespace korvex::source
