// The few platform facts and calls tests need beside the code under test: environment variables
// for a fixed setting (a local zone in TZ), reloading the C library's zone after TZ changed, and
// the null device. The zone strings the tests use ("MST7", "IST-5:30") are of the form both the
// POSIX C library and the Windows C runtime read.
#pragma once

#include <string>

namespace korvex::testing {

// Sets `name` to `value`; a null value removes the variable.
void SetEnv(const std::string& name, const char* value);

// Makes the C library read TZ again (tzset).
void ReloadTimeZone();

// The path of the device that swallows writes: not a regular file ("/dev/null", "NUL").
std::string NullDevice();

}  // namespace korvex::testing
