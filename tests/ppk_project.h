// A project folder for the tests that run the real RTKLIB tools on real recordings: files copied
// in from testdata under chosen names, imported as a rover and its base the way the window does,
// the event lines each step reports kept, and a look at what the project holds afterwards.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "internal/ppk/base_store.h"
#include "internal/ppk/process_rover.h"
#include "internal/ppk/projects.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace korvex::testing {

class PPKProject {
 public:
  PPKProject() { std::filesystem::create_directories(outside()); }

  std::filesystem::path root() const { return dir_.path() / "projects"; }
  std::filesystem::path outside() const { return dir_.path() / "outside"; }
  // The tool folder: missing, so the tools come from PATH (the rtklib package).
  std::string tools() const { return (dir_.path() / "bin/3rd").string(); }

  // `bytes` as the file `name` outside the project; its path.
  std::string Put(const std::string& name, const std::string& bytes) const {
    const auto path = outside() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  // A testdata file copied outside the project as `name`; its path.
  std::string Copy(const std::string& testdata, const std::string& name) const {
    return Put(name, ReadFile(TestData(testdata)));
  }

  // Imports a raw file as a rover; its path in the project, or empty on failure.
  std::string ImportRover(const std::string& source) const {
    auto imported = ppk::importRawProjectFile({}, root().string(), source);
    return imported ? *imported : std::string();
  }
  tervik::Error ImportBase(const std::string& rover, const std::string& source) {
    return ppk::importRoverBase({}, rover, source, report());
  }
  tervik::Error Process(const std::string& rover, ppk::Progress& progress,
                        const tervik::Context& ctx = {}) {
    return ppk::processRoverPPK(ctx, tools(), rover, report(), progress);
  }

  ppk::Report report() {
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
  bool Reported(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // Every hidden (dot) name below the project root: temporary folders and files left behind.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> out;
    if (!std::filesystem::exists(root())) return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root())) {
      if (e.path().filename().string().starts_with(".")) out.push_back(e.path().string());
    }
    return out;
  }
  // The file names in a folder of the project ("240624/solutions"), sorted.
  std::vector<std::string> Files(const std::string& folder) const {
    std::vector<std::string> out;
    const auto path = root() / folder;
    if (!std::filesystem::exists(path)) return out;
    for (const auto& e : std::filesystem::directory_iterator(path))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  std::vector<std::string> lines;

 private:
  TempDir dir_;
};

}  // namespace korvex::testing
