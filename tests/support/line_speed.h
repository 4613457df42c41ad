// The output rate a serial line is set to, read back through termios2 (which carries any rate as
// a number, where stty names only the standard ones).
#pragma once

#include <cstdint>
#include <string>

namespace korvex::testing {

// The line's output rate in baud; 0 when the device cannot be opened or read.
std::uint32_t LineSpeed(const std::string& device);

}  // namespace korvex::testing
