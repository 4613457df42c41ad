// Sending the receiver's GGA up the caster connection while the stream is read from it: one write
// bounded by the send's own deadline, given up at once when the send's context ends.
#pragma once

#include <cstdint>
#include <span>

#include "tervik/base/context.h"
#include "tervik/base/error.h"
#include "tervik/transport/tcp.h"

namespace tervik::corrsource {

// Writes all of `line` to `conn` within the deadline of `ctx` (none: as long as it takes; ending
// `ctx` moves the deadline to now). The context's error when it has ended, else the write's.
Error UploadGGA(transport::TCPConn& conn, const Context& ctx, std::span<const std::uint8_t> line);

}  // namespace tervik::corrsource
