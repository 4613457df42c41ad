/*
 * Finds the RTKLIB tools and decides whether they can run, driven by one rtklibPlatform table per
 * platform that supplies the names, the executable check, whether PATH is searched, and the texts
 * shown to the user. findRTKLIBTool picks a path, checkRTKLIBTool sorts it into missing,
 * unreadable or invalid, and requireRTKLIBTool combines the two, replacing a missing result with
 * the platform's hint. Anything of the tool's name in the tool folder wins over PATH, even a
 * broken file, so a bad copy is reported rather than hidden.
 */
#include "internal/ppk/rtklib_tools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "internal/applog/with_error.h"
#include "internal/ppk/diagnostic.h"
#include "internal/ppk/project_files.h"
#include "tervik/base/os_error.h"

namespace korvex::ppk {
namespace {

namespace fs = std::filesystem;

// stat follows links; a PATH candidate must be a regular file this process may execute.
bool executableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// lstat does not follow links, so a dangling link still counts as something present.
bool anythingAt(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

// The fields follow the struct's order: names, validator, no PATH search, downloads, hints,
// advice.
const rtklibPlatform windowsRTKLIB{
    {"convbin.exe", "rnx2rtkp.exe"},
    validPEExecutable,
    false,
    true,
    {"convbin.exe is missing. Wait for the startup download, or enable Automatically download "
     "PPK core in Settings and restart.",
     "rnx2rtkp.exe is missing. Wait for the startup download, or enable Automatically download "
     "PPK core in Settings and restart."},
    ", then restart Korvex with Automatically download PPK core enabled.",
};

const rtklibPlatform linuxRTKLIB{
    {"convbin", "rnx2rtkp"},
    validELFExecutable,
    true,
    false,
    {"convbin is missing. Install the rtklib package (apt install rtklib), or put convbin into "
     "the RTKLIB tool folder.",
     "rnx2rtkp is missing. Install the rtklib package (apt install rtklib), or put rnx2rtkp into "
     "the RTKLIB tool folder."},
    ", then make sure the rtklib package is installed.",
};

// Examples: "" with /opt/korvex gives /opt/korvex/bin/3rd; "/srv//rtk/" gives "/srv/rtk/", keeping
// the trailing slash.
std::string rtklibToolDirectory(std::string_view setting, const std::string& programFolder) {
  const fs::path folder(setting.empty() ? std::string_view("bin/3rd") : setting);
  if (folder.is_absolute()) return folder.lexically_normal().string();
  return (fs::path(programFolder) / folder).lexically_normal().string();
}

std::string findRTKLIBTool(const std::string& dir, rtklibTool tool,
                           const rtklibPlatform& platform) {
  // The enum's value indexes the platform's name pair.
  const std::string_view name = platform.toolNames[static_cast<int>(tool)];
  const std::string inFolder = (fs::path(dir) / name).string();
  // A file in the tool folder is returned even when it is broken, and PATH is not searched after
  // it.
  if (anythingAt(inFolder) || !platform.searchPath) return inFolder;
  const char* path = std::getenv("PATH");
  std::string_view entries = path != nullptr ? path : "";
  while (!entries.empty()) {
    const auto colon = entries.find(':');
    const std::string_view entry = entries.substr(0, colon);
    // The text after the last colon is taken as the final entry, then the loop ends.
    entries = colon == std::string_view::npos ? std::string_view() : entries.substr(colon + 1);
    // An empty or relative entry would mean the current folder, which is nobody's tool folder.
    if (entry.empty() || entry.front() != '/') continue;
    const std::string candidate = (fs::path(entry) / name).string();
    if (executableFile(candidate)) return candidate;
  }
  return inFolder;
}

tervik::Error checkRTKLIBTool(const std::string& path, const rtklibPlatform& platform) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int err = errno;
    // stat and lstat both fail with ENOENT only when nothing is there; a dangling link gets past
    // this check.
    if (err == ENOENT && !anythingAt(path)) return pathError("stat", path, err);
    if (err != ENOENT) {
      return ppkDiagnostic(
          applog::WithError("Check RTKLIB tool failed", pathError("stat", path, err)));
    }
  }
  // For a dangling link, info is still zeroed, so S_ISREG is false and the link is reported as
  // invalid.
  if (!S_ISREG(info.st_mode) || !platform.validExecutable(path)) {
    const fs::path p(path);
    return ppkDiagnostic(fmt::format("{} is invalid. Move it out of {}{}", p.filename().string(),
                                     p.parent_path().string(), platform.invalidAdvice));
  }
  return {};
}

tervik::Result<std::string> requireRTKLIBTool(const std::string& dir, rtklibTool tool,
                                              const rtklibPlatform& platform) {
  std::string path = findRTKLIBTool(dir, tool, platform);
  if (tervik::Error err = checkRTKLIBTool(path, platform)) {
    // Only a missing tool becomes the hint; other errors pass through as they are.
    if (tervik::Is(err, tervik::ErrNotExist)) {
      return tervik::Fail(
          ppkDiagnostic(std::string(platform.missingHints[static_cast<int>(tool)])));
    }
    return tervik::Fail(err);
  }
  return path;
}

}  // namespace korvex::ppk
