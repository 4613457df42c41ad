// Running RTKLIB's convbin on RTCM frames of the real captures and reading the RINEX files it
// writes, for the tests that compare our RTCM decoding with it.
#pragma once

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tervik/base/strconv.h"
#include "tervik/base/strings.h"
#include "tervik/protocol/rtcm/parser.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace korvex::testing {

namespace fs = std::filesystem;
using tervik::rtcm::RTCMMessage;

// Feeds the capture's bytes one at a time to the RTCM parser and keeps each message the parser
// completes, in order. Bytes that belong to no complete message yield nothing, so the result holds
// only whole frames.
inline std::vector<RTCMMessage> captureMessages(const std::string& name) {
  const std::string bytes = ReadFile(TestData("rtcm3/" + name));
  std::vector<RTCMMessage> out;
  tervik::rtcm::Parser parser;
  for (char c : bytes) {
    auto fed = parser.Feed(static_cast<std::uint8_t>(c));
    if (fed.message) out.push_back(std::move(*fed.message));
  }
  return out;
}

// Runs convbin on `frames` and returns the paths of its observation and navigation files.
struct ConvbinOutput {
  fs::path obs, nav;
};
// Writes the frames' bytes back to back into input.rtcm3 and runs convbin to turn them into RINEX
// 3.03 files in `dir`. It returns nothing if the child does not start, is still running after 120
// s, or exits with a non-zero status, so files left by a failed run are never returned.
inline std::optional<ConvbinOutput> runConvbin(const TempDir& dir, const std::vector<RTCMMessage>& frames) {
  const fs::path input = dir.path() / "input.rtcm3";
  {
    std::ofstream out(input, std::ios::binary);
    for (const auto& m : frames) out.write(reinterpret_cast<const char*>(m.Data.data()), static_cast<std::streamsize>(m.Data.size()));
  }
  ConvbinOutput files{dir.path() / "out.obs", dir.path() / "out.nav"};
  ChildProcess convbin({"convbin", "-r", "rtcm3", "-v", "3.03", "-os", "-o", files.obs.string(), "-n",
                                         files.nav.string(), input.string()});
  if (!convbin.ok()) return std::nullopt;
  const auto status = convbin.Wait(std::chrono::seconds(120));
  if (!status || *status != 0) return std::nullopt;
  return files;
}

// ---- RINEX 3 reading -------------------------------------------------------------------------

inline double field(const std::string& line, std::size_t pos, std::size_t len) {
  // Reads a fixed-width RINEX field. A start past the line's end gives 0, 'D' exponents become 'E'
  // so that "1.5D+02" parses as 150, and text that does not parse gives NaN.
  if (pos >= line.size()) return 0;
  std::string s = line.substr(pos, len);
  for (char& c : s) {
    if (c == 'D') c = 'E';
  }
  auto v = tervik::ParseFloat(tervik::TrimSpace(s));
  return v ? *v : std::nan("");
}

inline bool blank(const std::string& line, std::size_t pos, std::size_t len) {
  // substr clips `len` at the line's end, so a short last field is still checked over the columns
  // it has.
  if (pos >= line.size()) return true;
  return line.substr(pos, len).find_first_not_of(' ') == std::string::npos;
}

struct RinexObs {
  std::map<char, std::vector<std::string>> types;  // system -> observation types in column order
  // GPS millisecond of day -> satellite ("G05") -> observation type ("C1C") -> value
  std::map<long long, std::map<std::string, std::map<std::string, double>>> epochs;
  std::optional<std::array<double, 3>> approxPosition;
  std::optional<double> antennaHeight;
};

// Parses the header first, up to END OF HEADER, then the body. Epoch lines starting with '>' set
// the current key. Each following satellite line stores one value per observation type of its
// system, in column order.
inline RinexObs readRinexObs(const fs::path& path) {
  RinexObs r;
  std::ifstream in(path);
  std::string line;
  char lastSys = 0;
  while (std::getline(in, line)) {
    if (line.find("END OF HEADER") != std::string::npos) break;
    if (line.find("SYS / # / OBS TYPES") != std::string::npos) {
      // Continuation lines of SYS / # / OBS TYPES begin with a space; they keep the last system
      // letter, so their types are appended to that system's list.
      if (line[0] != ' ') lastSys = line[0];
      std::istringstream fields(line.substr(7, 53));
      std::string t;
      while (fields >> t) r.types[lastSys].push_back(t);
    } else if (line.find("APPROX POSITION XYZ") != std::string::npos) {
      r.approxPosition = {field(line, 0, 14), field(line, 14, 14), field(line, 28, 14)};
    } else if (line.find("ANTENNA: DELTA H/E/N") != std::string::npos) {
      r.antennaHeight = field(line, 0, 14);
    }
  }
  // Satellite lines that come before any epoch line are stored under key 0.
  long long key = 0;
  while (std::getline(in, line)) {
    if (line.starts_with(">")) {
      // Hours are at column 13, minutes at 16, and seconds in an 11-wide field at 18. For example,
      // "12 30 15.5" gives 45015.5 s and key 45015500. A time that rounds to a full day, such as
      // 86399.9996 s, gives 86400000 and wraps to 0.
      const double sod = std::stoi(line.substr(13, 2)) * 3600 + std::stoi(line.substr(16, 2)) * 60 + field(line, 18, 11);
      key = std::llround(sod * 1000) % 86'400'000;
      continue;
    }
    if (line.size() < 3) continue;
    const std::string sat = line.substr(0, 3);
    auto& obs = r.epochs[key][sat];
    // A system missing from the header gets an empty type list here, so its lines add an empty
    // satellite entry with no values.
    const auto& types = r.types[sat[0]];
    for (std::size_t i = 0; i < types.size(); ++i) {
      // Each observation takes 16 columns after the 3-character id, and only the first 14 are read
      // as the value. The third type, for example, starts at column 35.
      const std::size_t pos = 3 + 16 * i;
      if (!blank(line, pos, 14)) obs[types[i]] = field(line, pos, 14);
    }
  }
  return r;
}

struct NavRecord {
  std::string sat;
  double secondOfDay = 0;  // of the record's epoch
  std::vector<double> values;  // the three of the first line, then four per line
};

// Skips the header. A line that does not start with a space opens a record: its satellite, its
// epoch time of day in whole seconds (columns 15, 18 and 21), and three values starting at column
// 23, 19 wide. Lines that start with a space add four values, at columns 4, 23, 42 and 61, to the
// latest record.
inline std::vector<NavRecord> readRinexNav(const fs::path& path) {
  std::vector<NavRecord> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line) && line.find("END OF HEADER") == std::string::npos) {
  }
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] != ' ') {
      NavRecord rec;
      rec.sat = line.substr(0, 3);
      rec.secondOfDay = std::stoi(line.substr(15, 2)) * 3600 + std::stoi(line.substr(18, 2)) * 60 + std::stoi(line.substr(21, 2));
      for (int i = 0; i < 3; ++i) rec.values.push_back(field(line, 23 + 19 * static_cast<std::size_t>(i), 19));
      out.push_back(std::move(rec));
    } else if (!out.empty()) {
      for (int i = 0; i < 4; ++i) out.back().values.push_back(field(line, 4 + 19 * static_cast<std::size_t>(i), 19));
    }
  }
  return out;
}

}  // namespace korvex::testing
