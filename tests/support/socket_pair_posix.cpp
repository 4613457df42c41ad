/*
 * Implements the socket helpers over POSIX calls: a Unix-domain stream pair stands in for a device
 * link, and the send and read loops retry calls a signal cut short. Each function leaves errno as
 * its last call set it, and SocketError reads it back from there.
 */
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "tests/support/socket_pair.h"

namespace korvex::testing {

bool StartSockets() { return true; }

bool SocketPair(SocketHandle out[2]) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  out[0] = fds[0];
  out[1] = fds[1];
  return true;
}

int WaitReadable(SocketHandle s, int ms) {
  pollfd p{static_cast<int>(s), POLLIN, 0};
  const int ready = ::poll(&p, 1, ms);
  // A signal that cuts the wait short counts as a time-out, so callers simply wait again.
  if (ready < 0) return errno == EINTR ? 0 : -1;
  return ready > 0 ? 1 : 0;
}

long SendSome(SocketHandle s, const std::uint8_t* data, std::size_t size) {
  const int fd = static_cast<int>(s);
  for (;;) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    // A pseudo-terminal is no socket.
    if (n < 0 && errno == ENOTSOCK) n = ::write(fd, data, size);
    // An interrupted send or write starts over, beginning with send again.
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

long ReadSome(SocketHandle s, std::uint8_t* buf, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(s), buf, size);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

void ShutdownSocket(SocketHandle s) { ::shutdown(static_cast<int>(s), SHUT_RDWR); }

void CloseSocket(SocketHandle s) { ::close(static_cast<int>(s)); }

int SocketError() { return errno; }

std::string SocketErrorText(int code) { return std::generic_category().message(code); }

int ConnectionRefusedCode() { return ECONNREFUSED; }

bool ConnectAnsweredWithin(int port, int ms, SocketHandle& out) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  out = fd;
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  pollfd p{fd, POLLOUT, 0};
  return ::poll(&p, 1, ms) == 1;
}

}  // namespace korvex::testing
