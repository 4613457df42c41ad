// Which saved paths need the user's confirmation before they are opened. Windows path syntax
// reaches network shares and devices (\\host\share, \\?\..., \\.\...), which a saved session must
// not open on its own; other platforms open only regular files anyway.
#pragma once

#include <string_view>

namespace korvex::analysis {

// Whether `path` is a UNC network path or a Win32 device-namespace path, with either slash.
bool IsWindowsNetworkOrDevicePath(std::string_view path);

// Whether this build interprets paths with Windows syntax.
bool PlatformUsesWindowsPaths();

// Whether opening `path` on this platform needs confirmation.
inline bool NeedsPathConfirmation(std::string_view path) {
  return PlatformUsesWindowsPaths() && IsWindowsNetworkOrDevicePath(path);
}

}  // namespace korvex::analysis
