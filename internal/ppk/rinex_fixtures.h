// Small hand-made RINEX files for the tests of the PPK checks: header lines, navigation records
// with chosen epochs and broken fields, observation files with chosen epochs.
#pragma once

#include <string>
#include <vector>

#include <fmt/format.h>

namespace korvex::ppk::testing {

// One 80-column header line: `content` in columns 1-60, `label` in 61-80.
inline std::string headerLine(const std::string& content, const std::string& label) {
  return fmt::format("{:<60}{:<20}\n", content, label);
}

// A navigation number as writers put it: 19 columns, "D" exponent.
inline std::string navNumber(double v) {
  std::string s = fmt::format("{:19.12E}", v);
  for (char& c : s) {
    if (c == 'E') c = 'D';
  }
  return s;
}

// A RINEX 3 navigation record of `sat` ("G05", "R07") at the given epoch. `values` numbers per
// continuation line (default: 4, and the record's usual last line); a blank `blankLine` (1-based,
// 0 for none) field makes the record incomplete.
inline std::string navRecord3(const std::string& sat, const std::string& epoch,
                              std::vector<int> values = {}, int blankLine = 0) {
  const bool shortRecord = sat[0] == 'R' || sat[0] == 'S';
  if (values.empty())
    values = shortRecord ? std::vector<int>{4, 4, 4} : std::vector<int>{4, 4, 4, 4, 4, 4, 2};
  std::string out =
      sat + " " + epoch + navNumber(1.5e-4) + navNumber(-1.3e-12) + navNumber(0) + "\n";
  for (std::size_t line = 0; line < values.size(); ++line) {
    out += "    ";
    for (int i = 0; i < values[line]; ++i) {
      out += blankLine == int(line) + 1 && i == 1 ? std::string(19, ' ') : navNumber(1.25 + i);
    }
    out += "\n";
  }
  return out;
}

// A RINEX navigation file: the version line, then `records` after END OF HEADER.
inline std::string navFile(const std::string& version, char type, const std::string& records) {
  return headerLine(fmt::format("{:>9}           {:<20}M: MIXED", version,
                                std::string(1, type) + ": GNSS NAV DATA"),
                    "RINEX VERSION / TYPE") +
         headerLine("", "END OF HEADER") + records;
}

// A RINEX 3 observation file with the given epochs ("2024 06 24 08 20  0.0000000"), each with
// one GPS satellite; `header` lines go before END OF HEADER.
inline std::string obsFile3(const std::vector<std::string>& epochs,
                            const std::string& header = {}) {
  std::string out =
      headerLine("     3.04           OBSERVATION DATA    M: Mixed", "RINEX VERSION / TYPE") +
      header + headerLine("", "END OF HEADER");
  for (const std::string& e : epochs) {
    out += "> " + e + "  0  1\n";
    out += "G05  20000000.000 7\n";
  }
  return out;
}

}  // namespace korvex::ppk::testing
