#include <cstddef>
#include <cstdint>

#include "fuzz/frame_decoder_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvex::fuzz::FrameDecoderEntry({data, size});
  return 0;
}
