#include "tervik/transport/tcp.h"

namespace tervik::transport {

IOResult TimedTCP::Read(std::span<std::uint8_t> buf) {
  conn_->SetReadDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
  IOResult r = conn_->Read(buf);
  if (Is(r.err, ErrTimeout)) r.err = {};
  return r;
}

}  // namespace tervik::transport
