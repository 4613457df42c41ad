// The loopback listener, over the calls POSIX sockets and Winsock share ("socket_api.h" is the
// platform's headers).
#include <string>

#include "socket_api.h"
#include "tests/support/socket_pair.h"

namespace korvex::testing {

using tervik::transport::detail::SockLen;

SocketHandle ListenLoopback(const std::string& host, int backlog, int& port) {
  if (!StartSockets()) return kNoSocket;
  const bool v6 = host.find(':') != std::string::npos;
  OwnedSocket s(static_cast<SocketHandle>(::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0)));
  if (!s.ok()) return kNoSocket;
  sockaddr_storage ss{};
  // len starts at the family's address size for bind, and getsockname then writes the bound
  // address back over ss.
  SockLen len = v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  auto* in4 = reinterpret_cast<sockaddr_in*>(&ss);
  auto* in6 = reinterpret_cast<sockaddr_in6*>(&ss);
  // The port stays zero from ss{}, so bind takes an ephemeral port, which getsockname reports.
  ss.ss_family = v6 ? AF_INET6 : AF_INET;
  void* where = v6 ? static_cast<void*>(&in6->sin6_addr) : static_cast<void*>(&in4->sin_addr);
  auto* addr = reinterpret_cast<sockaddr*>(&ss);
  const auto fd = static_cast<decltype(::socket(0, 0, 0))>(s.get());
  if (::inet_pton(ss.ss_family, host.c_str(), where) != 1 || ::bind(fd, addr, len) != 0 ||
      ::listen(fd, backlog) != 0 || ::getsockname(fd, addr, &len) != 0) {
    // Returning here lets s close the half-made socket.
    return kNoSocket;
  }
  port = ntohs(v6 ? in6->sin6_port : in4->sin_port);
  return s.Release();
}

SocketHandle AcceptWithin(SocketHandle listener, int ms) {
  // A time-out, interruption or failed wait gives kNoSocket without calling accept, so accept
  // never blocks.
  if (WaitReadable(listener, ms) <= 0) return kNoSocket;
  const auto fd = static_cast<decltype(::socket(0, 0, 0))>(listener);
  return static_cast<SocketHandle>(::accept(fd, nullptr, nullptr));
}

}  // namespace korvex::testing
