#include <cstddef>
#include <cstdint>

#include "fuzz/dataset_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvex::fuzz::DatasetPOSEntry({data, size});
  return 0;
}
