#include <stdlib.h>
#include <time.h>

#include "tests/support/os.h"

namespace korvex::testing {

// The C runtime's own copy of the environment is the one its time functions read; an empty
// value removes the variable.
void SetEnv(const std::string& name, const char* value) {
  ::_putenv_s(name.c_str(), value != nullptr ? value : "");
}

void ReloadTimeZone() { ::_tzset(); }

std::string NullDevice() { return "NUL"; }

}  // namespace korvex::testing
