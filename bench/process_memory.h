// The process's own memory figures from /proc/self/status, for benchmarks and the soak run.
#pragma once

#include <fstream>
#include <string>
#include <string_view>

namespace korvex::bench {

// The value of one "Vm..." line in KiB ("VmRSS": resident now, "VmHWM": peak resident); 0 when
// the line is missing.
inline long StatusKiB(std::string_view field) {
  std::ifstream status("/proc/self/status");
  const std::string key = std::string(field) + ":";
  std::string word;
  while (status >> word) {
    if (word == key) {
      long value = 0;
      status >> value;
      return value;
    }
  }
  return 0;
}

inline long ResidentKiB() { return StatusKiB("VmRSS"); }
inline long PeakResidentKiB() { return StatusKiB("VmHWM"); }

}  // namespace korvex::bench
