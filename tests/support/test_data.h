// Access to the shared real receiver captures for tests: their folder and whole-file reads.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace korvex::testing {

// A path inside the shared test data ("nmea/gpsd_hemi.log").
inline std::filesystem::path TestData(const std::string& relative) {
  return std::filesystem::path(KORVEX_TESTDATA) / relative;
}

// The whole file as bytes in a string; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace korvex::testing
