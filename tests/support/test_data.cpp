#include "tests/support/test_data.h"

#include <fstream>
#include <iterator>

namespace korvex::testing {

std::filesystem::path TestDataRoot() { return KORVEX_TESTDATA; }

std::filesystem::path TestData(const std::string& relative) {
  std::filesystem::path path = TestDataRoot() / relative;
  std::error_code ec;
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

std::string ReadTestData(const std::string& relative) { return ReadFile(TestData(relative)); }

}  // namespace korvex::testing
