#include "tervik/corrsource/forward.h"

#include <array>
#include <memory>
#include <vector>

#include "tervik/corrsource/gga_upload.h"
#include "tervik/corrsource/ntrip_handshake.h"
#include "tervik/corrsource/source_plan.h"
#include "tervik/corrsource/tls_client.h"
#include "tervik/transport/errors.h"
#include "tervik/transport/tcp.h"

namespace tervik::corrsource {
namespace {

using Clock = std::chrono::steady_clock;

// A connection step's failure as the caller sees it: the context's ending explains it first.
Error endedOr(const Context& ctx, Error failure) {
  if (Error err = ctx.Err()) return err;
  return failure;
}

// Reads the source and hands each chunk to the sink until something ends the stream.
Error forwardStream(const Context& ctx, transport::TCPConn& conn, Reader& source, RawSink& sink,
                    const SourcePlan& plan, Stats& stats) {
  std::array<std::uint8_t, kReadBufferBytes> buf;
  for (int empty = 0;;) {
    if (Error err = ctx.Err()) return err;
    conn.SetReadDeadline(Clock::now() + plan.Timeout);
    const IOResult r = source.Read(buf);
    if (r.n > 0) {
      empty = 0;
      stats.BytesRead += r.n;
      auto [writeCtx, cancel] = WithTimeout(ctx, plan.WriteTimeout);
      const Error err = sink.Write(writeCtx, std::span(buf).first(r.n));
      cancel();
      if (err) {
        // A write cut short because the forwarding itself was cancelled is that cancellation.
        if (Error ended = ctx.Err()) return ended;
        return Error::Wrapping("corrsource: receiver write: " + err.Text(), err);
      }
      stats.BytesWritten += r.n;
    }
    if (r.err) {
      if (Error err = ctx.Err()) return err;
      if (r.err == ErrEOF) return ErrEOF;
      return Error::Wrapping("corrsource: source read failed or timed out", r.err);
    }
    if (r.n == 0 && ++empty >= kMaxEmptyReads) return ErrNoProgress;
  }
}

// Everything after the dial: TLS, the NTRIP exchange, the GGA uplink and the stream.
Error runConnection(const Context& ctx, const Config& config, const SourcePlan& plan,
                    std::shared_ptr<transport::TCPConn> conn, RawSink& sink, GGASink* ggaSink,
                    Stats& stats) {
  if (config.TLS) {
    auto tls = TLSClient(conn, plan.URI.Host, Clock::now() + plan.Timeout);
    if (!tls) return endedOr(ctx, tls.error());
    conn = std::move(*tls);
  }
  std::unique_ptr<Reader> body;
  Reader* source = conn.get();
  if (plan.NTRIP) {
    conn->SetReadDeadline(Clock::now() + plan.Timeout);
    conn->SetWriteDeadline(Clock::now() + plan.Timeout);
    auto answered = NTRIPHandshake(*conn, plan.URI, config.Username, config.Password);
    if (!answered) return endedOr(ctx, answered.error());
    conn->SetReadDeadline(std::nullopt);
    conn->SetWriteDeadline(std::nullopt);
    body = std::move(*answered);
    source = body.get();
  }

  std::shared_ptr<receiver::GGAForwarder> forwarder;
  CancelFunc stopForwarder;
  if (ggaSink != nullptr) {
    // A child context of its own, so that stopping the uplink here is a cancellation the
    // forwarder does not count as a failed send.
    Context ggaCtx;
    std::tie(ggaCtx, stopForwarder) = WithCancel(ctx);
    // The forwarder may outlive this call (its owner keeps it for the statistics); it must not
    // keep the connection alive with it.
    auto started = ggaSink->StartGGAForwarder(
        ggaCtx, *config.GGA,
        [weak = std::weak_ptr<transport::TCPConn>(conn)](const Context& sendCtx, std::vector<std::uint8_t> line) {
          std::shared_ptr<transport::TCPConn> target = weak.lock();
          if (!target) return transport::ErrClosed;
          return UploadGGA(*target, sendCtx, line);
        });
    if (!started) {
      stopForwarder();
      return started.error();
    }
    forwarder = std::move(*started);
  }

  const Error err = forwardStream(ctx, *conn, *source, sink, plan, stats);
  if (forwarder) {
    stopForwarder();
    // A GGA write in progress must not hold the end up: the stream is over, so is the link.
    conn->SetWriteDeadline(Clock::now());
    (void)conn->Close();  // the stream's own end is the result; the socket goes either way
    forwarder->Close();
    stats.GGA = forwarder->Stats();
  }
  return err;
}

}  // namespace

const Error ErrNoProgress = Error::New("multiple Read calls return no data or error");

ForwardResult Forward(const Context& ctx, const Config& config, RawSink* sink) {
  ForwardResult out;
  if (sink == nullptr) {
    out.Err = Error::New("corrsource: nil sink");
    return out;
  }
  if ((out.Err = ctx.Err())) return out;
  GGASink* ggaSink = nullptr;
  if (config.GGA) {
    if ((out.Err = config.GGA->Validate())) return out;
    ggaSink = dynamic_cast<GGASink*>(sink);
    if (ggaSink == nullptr) {
      out.Err = Error::New("corrsource: sink does not provide receiver GGA");
      return out;
    }
  }
  Result<SourcePlan> plan = PlanSource(config);
  if (!plan) {
    out.Err = plan.error();
    return out;
  }
  // A build without TLS refuses a TLS source before dialling, never falling back to plain text.
  if (config.TLS && (out.Err = TLSAvailable())) return out;

  auto [dialCtx, cancelDial] = WithTimeout(ctx, plan->Timeout);
  auto dialed = transport::DialTCP(dialCtx, plan->Address);
  cancelDial();
  if (!dialed) {
    out.Err = endedOr(ctx, Error::Wrapping("corrsource: source connection failed", dialed.error()));
    return out;
  }
  std::shared_ptr<transport::TCPConn> tcp = std::move(*dialed);
  // Ending the context closes the link, which wakes whatever waits on it.
  auto stopClosing = AfterFunc(ctx, [tcp] { (void)tcp->Close(); });
  out.Err = runConnection(ctx, config, *plan, tcp, *sink, ggaSink, out.Stats);
  stopClosing();
  (void)tcp->Close();  // the stream's own end is the result; the socket goes either way
  return out;
}

}  // namespace tervik::corrsource
