#include <cstddef>
#include <cstdint>

#include "fuzz/dataset_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvex::fuzz::DatasetStreamEntry({data, size});
  return 0;
}
