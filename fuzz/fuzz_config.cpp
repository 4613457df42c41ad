#include <cstddef>
#include <cstdint>

#include "fuzz/config_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvex::fuzz::ConfigEntry({data, size});
  return 0;
}
