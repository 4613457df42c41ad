/*
 * POSIX versions of the test platform calls, using setenv/unsetenv, tzset, and /dev/null as the
 * null device.
 */
#include <stdlib.h>
#include <time.h>

#include "tests/support/os.h"

namespace korvex::testing {

void SetEnv(const std::string& name, const char* value) {
  // An existing value is overwritten (the 1), while null removes the variable instead of leaving
  // it set but empty.
  if (value != nullptr) {
    ::setenv(name.c_str(), value, 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

void ReloadTimeZone() { ::tzset(); }

std::string NullDevice() { return "/dev/null"; }

}  // namespace korvex::testing
