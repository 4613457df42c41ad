/*
 * Finds capture files under the folder fixed at build time by KORVEX_TESTDATA and reads them
 * whole. TestData checks that a file exists before anything reads it, so ReadTestData fails loudly
 * instead of handing back empty input.
 */
#include "tests/support/test_data.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace korvex::testing {

std::filesystem::path TestDataRoot() { return KORVEX_TESTDATA; }

std::filesystem::path TestData(const std::string& relative) {
  std::filesystem::path path = TestDataRoot() / relative;
  std::error_code ec;
  // An error while checking also makes exists false, so that case throws too.
  if (!std::filesystem::exists(path, ec)) {
    throw MissingTestData("test data missing: " + path.string() +
                          " (configure with -DKORVEX_TESTDATA=<folder of the captures>)");
  }
  return path;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::filesystem::path> CaptureFiles(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> files;
  for (const char* folder : {"nmea", "rtcm3"}) {
    std::error_code ec;
    // A missing nmea or rtcm3 folder sets ec and yields no entries instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(root / folder, ec)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string ReadTestData(const std::string& relative) { return ReadFile(TestData(relative)); }

}  // namespace korvex::testing
