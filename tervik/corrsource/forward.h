// The correction client: connects to an NTRIP caster or a raw TCP server (optionally over TLS),
// hands every byte of the stream to a sink, and optionally sends the receiver's GGA up the same
// connection. Built to outlast slow, silent and misbehaving casters: every wait is bounded, the
// answer head is bounded, and ending the context ends everything promptly.
#pragma once

#include "tervik/base/context.h"
#include "tervik/base/error.h"
#include "tervik/corrsource/config.h"

namespace tervik::corrsource {

struct ForwardResult {
  corrsource::Stats Stats;
  // Always set: the context's error when it ended, ErrEOF when the source closed, or the failure.
  Error Err;
};

// Forwards until `ctx` ends, the source ends or fails, or the sink fails. Checks come first and
// nothing is dialled when one fails: "corrsource: nil sink", the context's error, "GGA
// durations must not be negative", "corrsource: sink does not provide receiver GGA" (Config::GGA
// with a sink that is no GGASink), then the checks of PlanSource. Afterwards:
//   "corrsource: source connection failed", "corrsource: TLS handshake failed", the NTRIP
//   handshake's errors, "corrsource: receiver write: <sink error>", "corrsource: source read
//   failed or timed out" (a read error or a read that waited longer than Timeout), ErrNoProgress.
// The context's error wins over connection, handshake and read errors.
ForwardResult Forward(const Context& ctx, const Config& config, RawSink* sink);

}  // namespace tervik::corrsource
