#include "internal/applog/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace korvex::applog {
namespace {

std::string stored(std::string_view message) {
  Log log;
  log.Record(ModuleApp, Level::Info, message);
  const std::vector<Event> events = log.Drain();
  return events.size() == 1 ? events[0].Message : "<" + std::to_string(events.size()) + " events>";
}

TEST(Log, MessageBecomesOneBoundedLine) {
  using namespace std::string_literals;
  const std::string a511(511, 'a');
  const std::string ellipsis = "\u2026";
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"a\tb\r\nc", "a b  c"},
      {"nul\0del\x7f"
       "nel\u0085"
       "ls\u2028ps\u2029."s,
       "nul del nel ls ps ."},
      {"\xff\xc3(x", "\uFFFD\uFFFD(x"},
      {"caf\u00e9 \u20ac\u00a0\U0001F600", "caf\u00e9 \u20ac\u00a0\U0001F600"},
      {std::string(512, 'a'), std::string(512, 'a')},
      {std::string(600, 'a'), std::string(512, 'a') + ellipsis},
      {a511 + "\u00e9", a511 + ellipsis},  // 513 bytes: the cut backs off one
      {std::string(510, 'a') + "\u20ac", std::string(510, 'a') + ellipsis},  // two
      // Cleaning comes first: tabs count as their spaces, each invalid byte as three bytes of
      // U+FFFD.
      {std::string(600, '\t'), std::string(512, ' ') + ellipsis},
      {std::string(200, '\xff'),
       [] {
         std::string s;
         for (int i = 0; i < 170; ++i) s += "\uFFFD";
         return s + "\u2026";
       }()},
  };
  for (const Case& c : cases) EXPECT_EQ(stored(c.in), c.want) << c.in;
}

TEST(Log, DrainHandsOverOnce) {
  Log log;
  EXPECT_TRUE(log.Drain().empty());

  log.Record(ModuleDevice, Level::Warn, "first");
  Record(&log, ModuleReplay, Level::Error, "second");
  Record(nullptr, ModuleReplay, Level::Error, "nowhere");
  const std::vector<Event> events = log.Drain();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].Module, "Device");
  EXPECT_EQ(events[0].Level, Level::Warn);
  EXPECT_EQ(events[0].Message, "first");
  EXPECT_FALSE(events[0].Time.IsZero());
  EXPECT_EQ(events[1].Module, "Replay");
  EXPECT_FALSE(events[1].Time.Before(events[0].Time));
  EXPECT_TRUE(log.Drain().empty());
}

// A log holding 512 events whose levels are given by `levelOf(i)`, messages "0", "1", ...
class FullLog : public testing::Test {
 protected:
  template <typename F>
  void fill(F levelOf) {
    for (int i = 0; i < 512; ++i) log.Record(ModuleApp, levelOf(i), std::to_string(i));
  }
  std::vector<std::string> messages(const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (const Event& e : events) out.push_back(e.Message);
    return out;
  }
  Log log;
};

TEST_F(FullLog, LessSevereNewEventIsDroppedAndReported) {
  fill([](int) { return Level::Error; });
  log.Record(ModuleDevice, Level::Info, "lost");
  log.Record(ModuleDevice, Level::Warn, "lost too");

  const std::vector<Event> events = log.Drain();
  ASSERT_EQ(events.size(), 513u);
  EXPECT_EQ(events[511].Message, "511");
  const Event& overflow = events.back();
  EXPECT_EQ(overflow.Module, "App");
  EXPECT_EQ(overflow.Level, Level::Warn);
  EXPECT_EQ(overflow.Message, "Log queue overflow: dropped 1 INFO, 1 WARN, 0 ERROR events.");
  EXPECT_TRUE(log.Drain().empty());  // the counters were reset
}

TEST_F(FullLog, OldestLeastSevereEventMakesRoom) {
  fill([](int i) { return i == 2 || i == 9 ? Level::Info : Level::Warn; });
  log.Record(ModuleApp, Level::Warn, "w1");   // removes "2"
  log.Record(ModuleApp, Level::Error, "e1");  // removes "9"
  log.Record(ModuleApp, Level::Info, "i1");   // no INFO left: i1 is lost
  log.Record(ModuleApp, Level::Warn, "w2");   // equal level: removes the oldest WARN, "0"

  const std::vector<std::string> got = messages(log.Drain());
  std::vector<std::string> want;
  for (int i = 1; i < 512; ++i) {
    if (i != 2 && i != 9) want.push_back(std::to_string(i));
  }
  for (const char* m :
       {"w1", "e1", "w2", "Log queue overflow: dropped 3 INFO, 1 WARN, 0 ERROR events."}) {
    want.push_back(m);
  }
  EXPECT_EQ(got, want);
}

// Producers on several tasks while the window drains: every event is either delivered, in each
// producer's order, or counted as dropped.
TEST(Log, ConcurrentProducersLoseNothingSilently) {
  constexpr int kProducers = 4;
  constexpr int kEach = 3000;
  Log log;
  std::atomic<int> running = kProducers;
  std::vector<std::jthread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) {
        log.Record(ModuleDevice, static_cast<Level>(i % 3),
                   std::to_string(p) + ":" + std::to_string(i));
      }
      --running;
    });
  }

  const std::regex overflow(
      R"(Log queue overflow: dropped (\d+) INFO, (\d+) WARN, (\d+) ERROR events\.)");
  std::vector<int> lastSeen(kProducers, -1);
  long delivered = 0;
  long dropped = 0;
  bool more = true;
  while (more) {
    more = running > 0;  // one final drain after every producer has finished
    for (const Event& e : log.Drain()) {
      std::smatch m;
      if (std::regex_match(e.Message, m, overflow)) {
        dropped += std::stol(m[1]) + std::stol(m[2]) + std::stol(m[3]);
        continue;
      }
      const auto colon = e.Message.find(':');
      const int p = std::stoi(e.Message.substr(0, colon));
      const int i = std::stoi(e.Message.substr(colon + 1));
      EXPECT_GT(i, lastSeen[p]);
      lastSeen[p] = i;
      ++delivered;
    }
  }
  EXPECT_EQ(delivered + dropped, long{kProducers} * kEach);
}

}  // namespace
}  // namespace korvex::applog
