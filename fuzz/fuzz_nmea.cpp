#include <cstddef>
#include <cstdint>

#include "fuzz/nmea_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvex::fuzz::NMEAEntry({data, size});
  return 0;
}
