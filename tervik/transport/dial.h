// What DialTCP needs from the platform's sockets (tcp_posix.cpp, tcp_win.cpp), so that the dial
// itself (tcp.cpp: address lookup on a task the dial can abandon, the time limit, trying each
// address in turn) is written once: looking addresses up, naming them, a wake-up the dial's
// context raises, and connecting one socket and making the connection from it. Also the
// connection type both platforms build on their own stream.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tervik/base/error.h"
#include "tervik/transport/tcp.h"

namespace tervik::transport::detail {

// One socket address as the system gives it (a sockaddr_storage's bytes).
struct Endpoint {
  alignas(8) std::uint8_t addr[128] = {};
  int len = 0;
};

// What a lookup found: the resolver's code (0: success) and the addresses in its order.
struct Lookup {
  int code = 0;
  std::vector<Endpoint> endpoints;
};

// Starts the socket library where it needs starting (Winsock); idempotent.
Error StartSockets();

// Looks `host`:`port` up for TCP; with `numericOnly` the host must be an address. An empty host
// is this machine, as in a dial of ":2000".
Lookup LookUp(const std::string& host, const std::string& port, bool numericOnly);

// Whether a lookup code means the name does not exist (so a numeric lookup's failure sends the
// dial on to a name lookup).
bool IsNoName(int code);

// Numeric "ip:port" of an address ("127.0.0.1:2000", "[::1]:2000"); "?" when it has none.
std::string EndpointText(const std::uint8_t* addr, int len);

// A wake-up that ends a connect's wait; Wake is safe from any task, at any time.
class DialWaker {
 public:
  static Result<std::shared_ptr<DialWaker>> New();
  virtual ~DialWaker() = default;
  virtual void Wake() = 0;
};

// Connects a new socket to `ep`, configures it (no delay, keep-alive every 30 s) and makes the
// connection, named `remote`: the connection, the error without its "dial tcp" part, or nothing
// when `waker` ended the wait.
std::optional<Result<std::unique_ptr<TCPConn>>> Connect(const Endpoint& ep, DialWaker& waker,
                                                        const std::string& remote);

// A deadline that fits in one atomic word; the largest value means none.
class AtomicDeadline {
 public:
  void Set(std::optional<SteadyTime> d) {
    ticks_.store(d ? d->time_since_epoch().count() : kNone);
  }
  std::optional<SteadyTime> Get() const {
    const auto t = ticks_.load();
    if (t == kNone) return std::nullopt;
    return SteadyTime(SteadyTime::duration(t));
  }

 private:
  static constexpr SteadyTime::rep kNone = std::numeric_limits<SteadyTime::rep>::max();
  std::atomic<SteadyTime::rep> ticks_{kNone};
};

// The TCP connection over the platform's stream (FDStream, OverlappedStream): reads and writes
// with the deadlines set last, named "tcp <local>-><remote>" in errors.
template <typename Stream>
class StreamTCP final : public TCPConn {
 public:
  StreamTCP(std::unique_ptr<Stream> stream, std::string local, std::string remote)
      : local_(std::move(local)), remote_(std::move(remote)), stream_(std::move(stream)) {}

  IOResult Read(std::span<std::uint8_t> buf) override { return stream_->Read(buf, read_.Get()); }
  IOResult Write(std::span<const std::uint8_t> data) override {
    return stream_->Write(data, write_.Get());
  }
  Error Close() override { return stream_->Close(); }
  void SetReadDeadline(std::optional<SteadyTime> deadline) override { read_.Set(deadline); }
  void SetWriteDeadline(std::optional<SteadyTime> deadline) override { write_.Set(deadline); }
  const std::string& LocalAddr() const override { return local_; }
  const std::string& RemoteAddr() const override { return remote_; }

 private:
  const std::string local_, remote_;
  std::unique_ptr<Stream> stream_;
  AtomicDeadline read_, write_;
};

}  // namespace tervik::transport::detail
