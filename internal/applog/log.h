// The application event log: one bounded, thread-safe queue of short events from any task, which
// the window drains on its periodic tick into the log pane.
//
// The queue never blocks its callers for long and never grows past 512 events. When it has to
// throw events away it keeps the more severe ones, and the next Drain reports how many of each
// severity were lost, so nothing disappears silently.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "internal/applog/event.h"

namespace korvex::applog {

class Log {
 public:
  // Adds one event stamped with the current time. Control characters and the Unicode line and
  // paragraph separators in `message` become spaces, invalid UTF-8 becomes U+FFFD, and a message
  // longer than 512 bytes is cut at a character boundary and ends in "…". When 512 events are
  // pending, the oldest of the least severe pending events makes room, unless the new event is
  // less severe than all of them, in which case it is the one dropped. A level outside the three
  // valid ones is recorded as Error. Safe to call from any thread.
  void Record(std::string_view module, Level level, std::string_view message);

  // The pending events, oldest first, leaving the log empty. If events were dropped since the
  // last call, the list ends with one more: module "App", level Warn,
  // "Log queue overflow: dropped %d INFO, %d WARN, %d ERROR events." (so at most 513 events).
  std::vector<Event> Drain();

 private:
  std::mutex mu_;
  std::vector<Event> pending_;              // oldest first
  std::array<std::uint64_t, 3> dropped_{};  // by Level, since the last Drain
};

// Record on `log` when there is one; holders of an optional log (the session) call this.
void Record(Log* log, std::string_view module, Level level, std::string_view message);

namespace detail {

inline constexpr std::size_t kMaxPending = 512;
inline constexpr std::size_t kMaxMessageBytes = 512;

}  // namespace detail

}  // namespace korvex::applog
