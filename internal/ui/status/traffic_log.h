// The traffic summary of a live link in the event log: at most one line per second while data
// flows, nothing while the link is silent, and the remainder at once when the link ends.
#pragma once

#include <cstdint>
#include <string_view>

#include "internal/applog/log.h"
#include "internal/source/session.h"
#include "tervik/base/time.h"

namespace korvex::ui {

class TrafficLog {
 public:
  // Logs under `module` the differences to the last logged counts (bytes from `bytes`, the rest
  // from `stats`), unless they did not change or, when not `final`, less than a second has
  // passed since the last line. The line is a warning when frames were dropped since then.
  void report(applog::Log& log, std::string_view module, std::uint64_t bytes, bool final,
              const source::Stats& stats, const tervik::Time& now);

  // Forgets everything logged, for a new connection.
  void reset() { *this = TrafficLog{}; }

 private:
  struct counts {
    std::uint64_t bytes = 0, nmea = 0, rtcm = 0, bxf = 0, invalid = 0, dropped = 0;
    friend bool operator==(const counts&, const counts&) = default;
  };
  tervik::Time last_;
  counts counts_;
};

}  // namespace korvex::ui
