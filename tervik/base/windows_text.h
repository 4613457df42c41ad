// Text at the Win32 boundary: the system speaks UTF-16, the rest of the code base UTF-8. For the
// Windows platform files only.
#pragma once

#include <string>
#include <string_view>

namespace tervik::windows {

// `text` (UTF-8) as UTF-16 for a Win32 call; invalid sequences become U+FFFD.
std::wstring Widen(std::string_view text);

// `text` (UTF-16 from a Win32 call) as UTF-8.
std::string Narrow(std::wstring_view text);

}  // namespace tervik::windows
