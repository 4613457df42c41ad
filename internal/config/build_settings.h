// Values fixed when the program is built (CMake cache variables KORVEX_RTKLIB_REMOTE and
// KORVEX_RTKLIB_SHA256), so a packager can point at a mirror without touching the code.
#pragma once

#include <string_view>

namespace korvex::config {

// Download address of the RTKLIB 2.4.3 b34 release archive: the default of rtklib_remote.
std::string_view DefaultRTKLIBRemote();

// SHA-256 of that archive, 64 lower-case hexadecimal digits.
std::string_view RTKLIBArchiveSHA256();

}  // namespace korvex::config
