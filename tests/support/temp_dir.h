// A private folder for a test's or a benchmark's files.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

namespace korvex::testing {

// A fresh folder under `parent`, removed with everything in it when this goes unless `keep`.
// path() is empty when the folder could not be made.
class TempDir {
 public:
  explicit TempDir(const std::filesystem::path& parent = std::filesystem::temp_directory_path(), bool keep = false)
      : keep_(keep) {
    // create_directory makes a folder only where none was, so a taken name is never shared.
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::mt19937_64 gen{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      std::string name = "korvex-";
      for (int i = 0; i < 6; ++i) name += kLetters[pick(gen)];
      std::error_code ec;
      if (std::filesystem::create_directory(parent / name, ec)) {
        path_ = parent / name;
      } else if (ec) {
        break;
      }
    }
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty() && !keep_) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

  // The path of `name` inside the folder, as text.
  std::string File(const std::string& name) const { return (path_ / name).string(); }

  // Writes `bytes` to `name` inside the folder, replacing it; its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string file = File(name);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return file;
  }

 private:
  std::filesystem::path path_;
  bool keep_;
};

}  // namespace korvex::testing
