#include <cstddef>
#include <cstdint>

#include "fuzz/flags_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvex::fuzz::FlagsEntry({data, size});
  return 0;
}
