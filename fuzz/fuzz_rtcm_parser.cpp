#include <cstddef>
#include <cstdint>

#include "fuzz/rtcm_parser_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvex::fuzz::RTCMParserEntry({data, size});
  return 0;
}
