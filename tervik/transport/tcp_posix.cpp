// The POSIX sockets under DialTCP and the TCP connection.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "tervik/transport/dial.h"
#include "tervik/transport/errors.h"
#include "tervik/transport/fd_stream.h"

namespace tervik::transport::detail {
namespace {

// Used for both the idle time and the probe interval: the first probe goes out after 30 s of
// silence, then one every 30 s; the number of probes is left at the system's default.
constexpr int kKeepAliveSeconds = 30;

// DialTCP hands this to AfterFunc, so the context ending can interrupt the connect wait; Connect
// casts the DialWaker back to this type, so it must come from DialWaker::New below.
class posixWaker final : public DialWaker {
 public:
  explicit posixWaker(Waker waker) : waker_(std::move(waker)) {}
  void Wake() override { waker_.Wake(); }
  const Waker& Get() const { return waker_; }

 private:
  Waker waker_;
};

// Takes an int option value; the errno of a failed call becomes an error named "setsockopt".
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
  // Stops at the first option that fails and leaves the earlier ones set; connectTo closes the
  // socket in that case.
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
std::optional<Result<int>> connectTo(const Endpoint& ep, const Waker& waker) {
  const auto* addr = reinterpret_cast<const sockaddr*>(ep.addr);
  // Non-blocking, so connect returns EINPROGRESS and the wait for it can be cut short by the
  // waker.
  const int fd = ::socket(addr->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(SysError(errno, "socket"));
  // Closes the socket on every failure after it was created, so no error path leaks it.
  auto fail = [&](Error err) -> Result<int> {
    ::close(fd);
    return Fail(std::move(err));
  };
  if (::connect(fd, addr, static_cast<socklen_t>(ep.len)) != 0) {
    if (errno != EINPROGRESS) return fail(SysError(errno, "connect"));
    // No deadline of its own: only the waker, woken when the dial's context ends, stops this wait.
    Result<Ready> ready = WaitFor(fd, POLLOUT, waker, std::nullopt);
    if (!ready) return fail(ready.error());
    // Woken means the context ended, so DialTCP reports the context's error rather than a socket
    // error.
    if (*ready == Ready::Woken) {
      ::close(fd);
      return std::nullopt;
    }
    int soErr = 0;
    socklen_t len = sizeof soErr;
    // SO_ERROR holds the outcome of the non-blocking connect; if reading it fails, that call's
    // errno is reported instead.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len) != 0) soErr = errno;
    if (soErr != 0) return fail(SysError(soErr, "connect"));
  }
  if (Error err = configure(fd)) return fail(err);
  return fd;
}

}  // namespace

// POSIX sockets need no start-up step.
Error StartSockets() { return {}; }

Result<std::shared_ptr<DialWaker>> DialWaker::New() {
  Result<Waker> made = Waker::New();
  if (!made) return Fail(made.error());
  return std::make_shared<posixWaker>(std::move(*made));
}

std::optional<Result<std::unique_ptr<TCPConn>>> Connect(const Endpoint& ep, DialWaker& waker,
                                                        const std::string& remote) {
  std::optional<Result<int>> connected = connectTo(ep, static_cast<posixWaker&>(waker).Get());
  if (!connected) return std::nullopt;
  if (!*connected) return Fail(connected->error());
  const int fd = **connected;
  Endpoint local;
  socklen_t localLen = sizeof local.addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(local.addr), &localLen);
  local.len = static_cast<int>(localLen);
  // A separate waker for the connection, because the dial's waker may still be woken after DialTCP
  // returns.
  Result<Waker> connWaker = Waker::New();
  if (!connWaker) {
    ::close(fd);
    return Fail(connWaker.error());
  }
  const std::string localText = EndpointText(local.addr, local.len);
  auto stream = std::make_unique<FDStream>(fd, std::move(*connWaker), FDKind::Socket,
                                           "tcp " + localText + "->" + remote);
  return std::make_unique<StreamTCP<FDStream>>(std::move(stream), localText, remote);
}

}  // namespace tervik::transport::detail
