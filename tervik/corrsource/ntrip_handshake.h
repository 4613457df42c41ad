// The NTRIP exchange at the start of a caster connection: send the request, read the answer
// within its bounds, and hand back the stream of correction bytes that follows it. Every answer
// that is not a correction stream (a source table, a text page, an HTTP error) ends here, so it
// never reaches the receiver.
#pragma once

#include <memory>
#include <string_view>

#include "tervik/base/error.h"
#include "tervik/base/io.h"
#include "tervik/corrsource/source_uri.h"
#include "tervik/transport/tcp.h"

namespace tervik::corrsource {

// Runs the exchange on `conn` (its deadlines bound it; the caller sets them). The returned body
// reads from `conn`, which must outlive it: after "ICY 200 OK" everything that follows; after
// an HTTP 200 answer the body with its transfer coding undone. Errors:
//   "corrsource: NTRIP request failed"
//   "corrsource: invalid NTRIP status" (no line within 4096 bytes, or a read error)
//   "corrsource: invalid or oversized NTRIP headers" (over 32 KiB with the status line, or the
//     connection ends inside a header line; a close between lines ends the head)
//   "corrsource: invalid NTRIP response"
//   "corrsource: NTRIP HTTP status <code>"
//   "corrsource: caster returned text or sourcetable instead of corrections"
//   "corrsource: unsupported content encoding"
//   "corrsource: unsupported NTRIP status or sourcetable" (any other status line)
Result<std::unique_ptr<Reader>> NTRIPHandshake(transport::TCPConn& conn, const SourceURI& uri,
                                               std::string_view username, std::string_view password);

}  // namespace tervik::corrsource
