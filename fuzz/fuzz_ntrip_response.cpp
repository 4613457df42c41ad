#include <cstddef>
#include <cstdint>

#include "fuzz/ntrip_response_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvex::fuzz::NTRIPResponseEntry({data, size});
  return 0;
}
