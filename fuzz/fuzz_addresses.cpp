#include <cstddef>
#include <cstdint>

#include "fuzz/addresses_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvex::fuzz::AddressesEntry({data, size});
  return 0;
}
