#include "internal/ppk/staging.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "tervik/base/os_error.h"

namespace korvex::ppk {

tervik::Result<stagingFolder> stagingFolder::Make(const std::string& parent,
                                                  std::string_view prefix) {
  std::string pattern = (std::filesystem::path(parent) / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return tervik::Fail(
        tervik::Wrap(tervik::Errno(errno), fmt::format("{} in {}", prefix, parent)));
  }
  return stagingFolder(std::move(pattern));
}

stagingFolder::stagingFolder(stagingFolder&& other) noexcept
    : path_(std::exchange(other.path_, {})) {}

stagingFolder::~stagingFolder() {
  if (path_.empty()) return;
  std::error_code ignored;  // a folder that cannot be removed only costs disk space
  std::filesystem::remove_all(path_, ignored);
}

std::string stagingFolder::Join(std::string_view name) const {
  return (std::filesystem::path(path_) / name).string();
}

}  // namespace korvex::ppk
