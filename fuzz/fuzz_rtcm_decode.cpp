#include <cstddef>
#include <cstdint>

#include "fuzz/rtcm_decode_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvex::fuzz::RTCMDecodeEntry({data, size});
  return 0;
}
