// Helpers for NMEA tests: sentences with correct checksums, and the lines of the real logs.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "tervik/base/strings.h"
#include "tervik/protocol/nmea/sentence.h"
#include "tests/support/test_data.h"

namespace tervik::nmea::testing {

// "$" + body + "*" + the correct checksum.
inline std::string WithChecksum(const std::string& body) {
  return "$" + body + "*" + CalculateSentenceChecksum(body);
}

// The trimmed lines of a log in the shared NMEA captures (comment and blank lines included).
inline std::vector<std::string> LogLines(const std::string& name) {
  std::ifstream in(korvex::testing::TestData("nmea/" + name), std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.emplace_back(TrimSpace(line));
  return lines;
}

}  // namespace tervik::nmea::testing
