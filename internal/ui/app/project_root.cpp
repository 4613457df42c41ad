/*
 * Decides where projects are kept. projectRootFor makes the choice from the values it is given.
 * locateProjectRoot collects those values from the running process (the executable's path from
 * /proc/self/exe, whether its folder can be written, XDG_DATA_HOME and HOME) and puts its own
 * prefix on any error.
 */
#include "internal/ui/app/project_root.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tervik/base/os_error.h"

namespace korvex::ui {

namespace fs = std::filesystem;

tervik::Result<std::string> projectRootFor(std::string_view exeFolder, bool exeFolderWritable,
                                           std::string_view xdgDataHome, std::string_view home) {
  if (exeFolderWritable) return (fs::path(exeFolder) / "projects").string();
  fs::path data;
  // A relative XDG_DATA_HOME is ignored, as an unset one is, so the choice falls back to HOME. For
  // example, xdg "data" with home "/home/u" gives /home/u/.local/share/korvex/projects.
  if (!xdgDataHome.empty() && fs::path(xdgDataHome).is_absolute()) {
    data = xdgDataHome;
  } else if (!home.empty()) {
    data = fs::path(home) / ".local" / "share";
  } else {
    return tervik::Fail(tervik::Error::New("no data folder: $HOME is not set"));
  }
  return (data / "korvex" / "projects").string();
}

tervik::Result<std::string> locateProjectRoot() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return tervik::Fail(tervik::Wrap(tervik::Errno(ec.value()), "locate projects directory"));
  // access() checks the executable's folder for write permission, and only a result of 0 counts as
  // writable.
  const bool writable = ::access(exe.parent_path().c_str(), W_OK) == 0;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // Unset variables are passed as empty strings, which projectRootFor treats as absent.
  auto root = projectRootFor(exe.parent_path().string(), writable, xdg != nullptr ? xdg : "",
                             home != nullptr ? home : "");
  if (!root) return tervik::Fail(tervik::Wrap(root.error(), "locate projects directory"));
  return root;
}

}  // namespace korvex::ui
