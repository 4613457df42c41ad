// The solver's progress as a percentage. rnx2rtkp prints one line per epoch it processes
// ("processing : yyyy/mm/dd hh:mm:ss Q=..."), first forward through the rover's epochs, then
// backward; an index of the rover's epochs per second turns those times into a position along
// both passes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "internal/ppk/progress.h"
#include "tervik/base/context.h"

namespace korvex::ppk {

struct ppkEpochBucket {
  std::int64_t before = 0;  // epochs before the first epoch of this second
  std::int64_t count = 0;   // epochs within this second
};

// The rover's epochs per Unix second (GPS-aligned time, as the solver prints it). No buckets: no
// percentage can be computed.
struct ppkEpochIndex {
  std::map<std::int64_t, ppkEpochBucket> buckets;
  std::int64_t epochs = 0;
  std::int64_t first = 0, last = 0;  // the first and the latest second
  bool empty() const { return buckets.empty(); }
};

// The index of a RINEX 2/3 observation file. Empty for anything else, for a file whose times are
// UTC-based (GLONASS-only, or a UTC or GLONASS time system), for epochs out of order, for fewer
// than two distinct seconds, on a read error and when cancelled.
ppkEpochIndex indexPPKEpochs(const tervik::Context& ctx, const std::string& path);

// Reads the solver's standard error and shows the position on `progress` as max(percent, 5) of
// 100. Lines out of the expected order make the bar indeterminate for the rest of the run.
class ppkSolverProgress {
 public:
  ppkSolverProgress(Progress& progress, ppkEpochIndex index)
      : progress_(progress), index_(std::move(index)) {}

  // Takes any piece of the output; lines may be split across pieces.
  void Write(std::span<const std::uint8_t> data);

 private:
  void handle(std::string_view line);

  Progress& progress_;
  ppkEpochIndex index_;
  std::array<char, 128> line_{};
  std::size_t length_ = 0;
  bool overlong_ = false;  // the current line passed 128 bytes: dropped whole
  std::int64_t peak_ = 0;  // highest second seen
  std::int64_t best_ = 0;  // highest position shown
  bool seen_ = false, backward_ = false, invalid_ = false;
};

}  // namespace korvex::ppk
