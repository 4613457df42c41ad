#include "internal/analysis/session_paths.h"

namespace korvex::analysis {
namespace {

bool isSlash(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool IsWindowsNetworkOrDevicePath(std::string_view path) {
  // \\?\ and \\.\ prefixes and \\host\share all begin with two separators; "\\" alone names
  // nothing local either.
  return path.size() >= 2 && isSlash(path[0]) && isSlash(path[1]);
}

bool PlatformUsesWindowsPaths() {
#ifdef _WIN32
  return true;
#else
  return false;
#endif
}

}  // namespace korvex::analysis
