// DialTCP and the TCP connection over POSIX sockets.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "tervik/base/select.h"
#include "tervik/base/signal.h"
#include "tervik/transport/errors.h"
#include "tervik/transport/fd_stream.h"
#include "tervik/transport/hostport.h"
#include "tervik/transport/tcp.h"

namespace tervik::transport {
namespace {

using detail::FDKind;
using detail::FDStream;
using detail::Ready;
using detail::SysError;
using detail::Waker;

constexpr auto kDialTimeout = std::chrono::seconds(10);
constexpr int kKeepAliveSeconds = 30;

// Runs `f` when leaving the scope.
template <typename F>
struct onReturn {
  F f;
  ~onReturn() { f(); }
};

// A deadline that fits in one atomic word; the largest value means none.
class atomicDeadline {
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

class posixTCP final : public TCPConn {
 public:
  posixTCP(int fd, Waker waker, std::string local, std::string remote)
      : local_(std::move(local)),
        remote_(std::move(remote)),
        stream_(fd, std::move(waker), FDKind::Socket, "tcp " + local_ + "->" + remote_) {}

  IOResult Read(std::span<std::uint8_t> buf) override { return stream_.Read(buf, read_.Get()); }
  IOResult Write(std::span<const std::uint8_t> data) override {
    return stream_.Write(data, write_.Get());
  }
  Error Close() override { return stream_.Close(); }
  void SetReadDeadline(std::optional<SteadyTime> deadline) override { read_.Set(deadline); }
  void SetWriteDeadline(std::optional<SteadyTime> deadline) override { write_.Set(deadline); }
  const std::string& LocalAddr() const override { return local_; }
  const std::string& RemoteAddr() const override { return remote_; }

 private:
  const std::string local_, remote_;
  FDStream stream_;
  atomicDeadline read_, write_;
};

struct endpoint {
  sockaddr_storage addr{};
  socklen_t len = 0;
};

std::string addrText(const sockaddr* addr, socklen_t len) {
  char host[NI_MAXHOST], serv[NI_MAXSERV];
  if (::getnameinfo(addr, len, host, sizeof host, serv, sizeof serv,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return "?";
  }
  return JoinHostPort(host, serv);
}

struct lookupResult {
  int code = 0;
  std::vector<endpoint> endpoints;
};

lookupResult getAddrInfo(const std::string& host, const std::string& port, int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* list = nullptr;
  // An empty host is this machine, as in a dial of ":2000".
  lookupResult r;
  r.code = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &list);
  if (r.code != 0) return r;
  for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    endpoint ep;
    std::memcpy(&ep.addr, ai->ai_addr, ai->ai_addrlen);
    ep.len = ai->ai_addrlen;
    r.endpoints.push_back(ep);
  }
  ::freeaddrinfo(list);
  return r;
}

// The error for a dial that `ctx` (the caller's) or the dial's own time limit ended.
Error endedError(const Context& ctx) {
  Error err = ctx.Err();
  return err ? err : ErrTimeout;
}

// The addresses of host:port. A numeric host needs no lookup; a name is looked up on a task of
// its own, which the dial abandons (to finish on its own) when `dialCtx` ends first, because the
// resolver cannot be interrupted.
Result<std::vector<endpoint>> resolve(const Context& ctx, const Context& dialCtx,
                                      const std::string& host, const std::string& port) {
  lookupResult numeric = getAddrInfo(host, port, AI_NUMERICHOST);
  if (numeric.code == 0) return numeric.endpoints;
  const std::string op = "dial tcp: lookup " + host;
  if (numeric.code != EAI_NONAME) return Fail(Wrap(detail::LookupError(numeric.code), op));

  struct pending {
    std::mutex mu;
    lookupResult result;  // guarded by mu
    Signal done;
  };
  auto state = std::make_shared<pending>();
  std::thread([state, host, port] {
    lookupResult r = getAddrInfo(host, port, 0);
    {
      std::lock_guard lock(state->mu);
      state->result = std::move(r);
    }
    state->done.Raise();
  }).detach();
  Select wait;
  wait.Done(state->done, [] {});
  if (wait.Wait(dialCtx)) return Fail(Wrap(endedError(ctx), op));
  std::lock_guard lock(state->mu);
  if (state->result.code != 0) return Fail(Wrap(detail::LookupError(state->result.code), op));
  return std::move(state->result.endpoints);
}

Error setOption(int fd, int level, int name, int value) {
  if (::setsockopt(fd, level, name, &value, sizeof value) != 0) {
    return SysError(errno, "setsockopt");
  }
  return {};
}

// Small writes (commands to the receiver) go out at once; a dead peer is noticed within minutes
// even on an idle link.
Error configure(int fd) {
  struct option {
    int level, name, value;
  };
  for (auto [level, name, value] : {option{IPPROTO_TCP, TCP_NODELAY, 1},
                                    option{SOL_SOCKET, SO_KEEPALIVE, 1},
                                    option{IPPROTO_TCP, TCP_KEEPIDLE, kKeepAliveSeconds},
                                    option{IPPROTO_TCP, TCP_KEEPINTVL, kKeepAliveSeconds}}) {
    if (Error err = setOption(fd, level, name, value)) return err;
  }
  return {};
}

// Connects a new socket to `ep`: the socket, or the error without its "dial tcp" part, or nothing
// when `waker` ended the wait.
std::optional<Result<int>> connectTo(const endpoint& ep, const Waker& waker) {
  const auto* addr = reinterpret_cast<const sockaddr*>(&ep.addr);
  const int fd = ::socket(addr->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(SysError(errno, "socket"));
  auto fail = [&](Error err) -> Result<int> {
    ::close(fd);
    return Fail(std::move(err));
  };
  if (::connect(fd, addr, ep.len) != 0) {
    if (errno != EINPROGRESS) return fail(SysError(errno, "connect"));
    Result<Ready> ready = detail::WaitFor(fd, POLLOUT, waker, std::nullopt);
    if (!ready) return fail(ready.error());
    if (*ready == Ready::Woken) {
      ::close(fd);
      return std::nullopt;
    }
    int soErr = 0;
    socklen_t len = sizeof soErr;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len) != 0) soErr = errno;
    if (soErr != 0) return fail(SysError(soErr, "connect"));
  }
  if (Error err = configure(fd)) return fail(err);
  return fd;
}

}  // namespace

Result<std::unique_ptr<TCPConn>> DialTCP(const Context& ctx, std::string_view address) {
  auto hostPort = SplitHostPort(address);
  if (!hostPort) return Fail(Wrap(hostPort.error(), "dial tcp"));
  if (Error err = ctx.Err()) return Fail(Wrap(err, "dial tcp " + std::string(address)));
  auto [dialCtx, cancel] = WithTimeout(ctx, kDialTimeout);
  onReturn cancelDial{[&] { cancel(); }};

  auto endpoints = resolve(ctx, dialCtx, hostPort->first, hostPort->second);
  if (!endpoints) return Fail(endpoints.error());

  Result<Waker> made = Waker::New();
  if (!made) return Fail(Wrap(made.error(), "dial tcp"));
  // The wake-up may still run after the dial returned, so it shares the waker.
  auto dialWaker = std::make_shared<Waker>(std::move(*made));
  auto stopWake = AfterFunc(dialCtx, [dialWaker] { dialWaker->Wake(); });
  onReturn stopWaking{[&] { stopWake(); }};

  Error first;
  for (const endpoint& ep : *endpoints) {
    const std::string remote = addrText(reinterpret_cast<const sockaddr*>(&ep.addr), ep.len);
    const std::string op = "dial tcp " + remote;
    std::optional<Result<int>> connected;
    if (!dialCtx.Err()) connected = connectTo(ep, *dialWaker);
    if (!connected) return Fail(Wrap(endedError(ctx), op));
    Result<int>& fd = *connected;
    if (!fd) {
      if (!first) first = Wrap(fd.error(), op);
      continue;
    }
    sockaddr_storage local{};
    socklen_t localLen = sizeof local;
    ::getsockname(*fd, reinterpret_cast<sockaddr*>(&local), &localLen);
    Result<Waker> connWaker = Waker::New();
    if (!connWaker) {
      ::close(*fd);
      return Fail(Wrap(connWaker.error(), op));
    }
    return std::make_unique<posixTCP>(*fd, std::move(*connWaker),
                                      addrText(reinterpret_cast<sockaddr*>(&local), localLen),
                                      remote);
  }
  return Fail(first);
}

}  // namespace tervik::transport
