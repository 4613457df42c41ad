#include <cstddef>
#include <cstdint>

#include "fuzz/als_nav_pvt_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvex::fuzz::ALSNavPVTEntry({data, size});
  return 0;
}
