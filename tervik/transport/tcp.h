// TCP connections as device links: dialling a server that relays a receiver's stream, with a
// bounded and cancellable connect and keep-alive, deadlines per direction, and the wrapper that
// turns read time-outs into empty reads so that a silent link never holds up the receiver's read
// loop for long.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tervik/base/context.h"
#include "tervik/base/error.h"
#include "tervik/base/io.h"

namespace tervik::transport {

using SteadyTime = std::chrono::steady_clock::time_point;

// An open TCP connection. Read and Write wait until their deadline (none: as long as it takes);
// a deadline that passes fails the call with an error wrapping ErrTimeout
// ("read tcp 127.0.0.1:40000->127.0.0.1:2000: i/o timeout"). The peer's orderly close is ErrEOF.
// Close may be called from any task and wakes a blocked Read or Write, which fail with ErrClosed.
class TCPConn : public ReadWriteCloser {
 public:
  // The deadline of Reads / Writes that start after the call; nullopt removes it.
  virtual void SetReadDeadline(std::optional<SteadyTime> deadline) = 0;
  virtual void SetWriteDeadline(std::optional<SteadyTime> deadline) = 0;

  // Numeric "ip:port" of this end and of the peer ("127.0.0.1:2000", "[::1]:2000").
  virtual const std::string& LocalAddr() const = 0;
  virtual const std::string& RemoteAddr() const = 0;
};

// Connects to `address` ("host:port", "[fe80::1%eth0]:2000"), trying the addresses the host
// resolves to in order until one accepts. The whole dial takes at most 10 s; `ctx` ending stops
// it at once. The connection sends keep-alive probes after 30 s of silence. Errors, each naming
// the address: "dial tcp 127.0.0.1:1: connect: connection refused"; "dial tcp 10.1.2.3:2000:
// i/o timeout" (wraps ErrTimeout); the context's own error ("dial tcp 10.1.2.3:2000: context
// canceled"); "dial tcp: lookup nohost: no such host"; "dial tcp: address x: missing port in
// address". When every address fails, the first failure is reported.
Result<std::unique_ptr<TCPConn>> DialTCP(const Context& ctx, std::string_view address);

// A connection whose Read waits at most 100 ms and then returns what has arrived, often nothing,
// with no error; any other read error passes unchanged. Writing, closing, deadlines and addresses
// go straight to the wrapped connection.
class TimedTCP final : public TCPConn {
 public:
  explicit TimedTCP(std::unique_ptr<TCPConn> conn) : conn_(std::move(conn)) {}

  IOResult Read(std::span<std::uint8_t> buf) override;
  IOResult Write(std::span<const std::uint8_t> data) override { return conn_->Write(data); }
  Error Close() override { return conn_->Close(); }
  void SetReadDeadline(std::optional<SteadyTime> deadline) override {
    conn_->SetReadDeadline(deadline);
  }
  void SetWriteDeadline(std::optional<SteadyTime> deadline) override {
    conn_->SetWriteDeadline(deadline);
  }
  const std::string& LocalAddr() const override { return conn_->LocalAddr(); }
  const std::string& RemoteAddr() const override { return conn_->RemoteAddr(); }

 private:
  std::unique_ptr<TCPConn> conn_;
};

}  // namespace tervik::transport
