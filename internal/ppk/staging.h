// Private working folders of PPK operations: made with mkdtemp (permissions 0700) inside the
// folder their results go to, so the final move stays on one file system, and removed on every
// exit path. Only the path mkdtemp returned is ever removed.
#pragma once

#include <string>
#include <string_view>

#include "tervik/base/error.h"

namespace korvex::ppk {

class stagingFolder {
 public:
  // Makes `parent`/`prefix`{6 random characters} ("<prefix> in <parent>: <reason>" on failure).
  static tervik::Result<stagingFolder> Make(const std::string& parent, std::string_view prefix);

  stagingFolder(stagingFolder&& other) noexcept;
  stagingFolder& operator=(stagingFolder&&) = delete;
  // Removes the folder with everything in it, unless Keep was called.
  ~stagingFolder();

  const std::string& Path() const { return path_; }
  // `name` inside the folder.
  std::string Join(std::string_view name) const;
  // The random characters after the prefix.
  std::string_view RandomPart() const { return std::string_view(path_).substr(path_.size() - 6); }
  // The folder itself has been moved elsewhere: nothing is left to remove.
  void Keep() { path_.clear(); }

 private:
  explicit stagingFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace korvex::ppk
