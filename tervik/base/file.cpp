#include "tervik/base/file.h"

namespace tervik {

Error WriteFileAtomic(const std::string& path, std::string_view data, unsigned perm,
                      Existing existing) {
  auto move = [](const std::string& from, const std::string& to, Existing how) {
    return detail::moveFile(from, to, how);
  };
  return detail::writeFileAtomic(path, data, perm, existing, move);
}

}  // namespace tervik
