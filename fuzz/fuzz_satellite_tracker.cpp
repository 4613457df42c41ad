#include <cstddef>
#include <cstdint>

#include "fuzz/satellite_tracker_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvex::fuzz::SatelliteTrackerEntry({data, size});
  return 0;
}
