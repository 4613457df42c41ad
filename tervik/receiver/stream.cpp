#include "tervik/receiver/stream.h"

#include <array>
#include <chrono>

namespace tervik::receiver {

Error Read(const Context& ctx, Reader& input, const RawFunc* raw, EmitFunc emit) {
  Decoder decoder;
  std::array<std::uint8_t, 4096> buf;
  for (;;) {
    if (Error err = ctx.Err()) return err;
    IOResult r = input.Read(buf);
    if (r.n > 0) {
      std::span<const std::uint8_t> chunk(buf.data(), r.n);
      if (raw != nullptr) (*raw)(chunk);
      decoder.Feed(chunk, emit);
    }
    if (r.err) return r.err;
    if (r.n == 0 && ctx.Done().WaitFor(std::chrono::milliseconds(1))) return ctx.Err();
  }
}

Error WriteAll(Writer& writer, std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    IOResult r = writer.Write(data);
    if (r.err) return r.err;
    if (r.n < 1 || r.n > data.size()) return ErrShortWrite;
    data = data.subspan(r.n);
  }
  return {};
}

}  // namespace tervik::receiver
