// The inputs that once broke a fuzzer, kept under fuzz/regressions/<target>/ for the regression
// tests beside the modules they broke. Those tests are built with KORVEX_SOURCE_DIR set to the
// checkout.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace korvex::fuzz {

struct RegressionInput {
  std::string name;  // the file name
  std::vector<std::uint8_t> bytes;
};

// Every file of fuzz/regressions/<target>, by name.
inline std::vector<RegressionInput> RegressionInputs(const std::string& sourceDir, const std::string& target) {
  std::vector<RegressionInput> out;
  const std::filesystem::path dir = std::filesystem::path(sourceDir) / "fuzz" / "regressions" / target;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    out.push_back({entry.path().filename().string(), {std::istreambuf_iterator<char>(in), {}}});
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

}  // namespace korvex::fuzz
