// Winsock has no socketpair: the pair is a TCP connection on 127.0.0.1 through a listener that
// lives only until the connection is accepted. The sockets are non-blocking and every wait is a
// short poll, because under Wine a shutdown from another task does not wake a blocked send.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <system_error>

#include "tests/support/socket_pair.h"

namespace korvex::testing {
namespace {

SOCKET sock(SocketHandle s) { return static_cast<SOCKET>(s); }

// Buffers about a socketpair's size, set before the connection exists: a peer that stops reading
// then holds a large write up, as a device does (loopback TCP would otherwise take megabytes).
bool smallBuffers(SOCKET s) {
  const int size = 64 << 10;
  const char* value = reinterpret_cast<const char*>(&size);
  return ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, value, sizeof size) == 0 &&
         ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, value, sizeof size) == 0;
}


// Waits for `events` in slices short enough that a shutdown is seen soon after.
void waitFor(SOCKET s, short events) {
  WSAPOLLFD p{s, events, 0};
  ::WSAPoll(&p, 1, 20);
}

}  // namespace

bool StartSockets() {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

bool SocketPair(SocketHandle out[2]) {
  if (!StartSockets()) return false;
  SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  SOCKET a = INVALID_SOCKET, b = INVALID_SOCKET;
  // The accepted socket takes the listener's buffer sizes.
  const bool ok =
      smallBuffers(listener) &&
      ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::listen(listener, 1) == 0 &&
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0 &&
      (a = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) != INVALID_SOCKET && smallBuffers(a) &&
      ::connect(a, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      (b = ::accept(listener, nullptr, nullptr)) != INVALID_SOCKET;
  const int err = ::WSAGetLastError();
  ::closesocket(listener);
  if (!ok) {
    if (a != INVALID_SOCKET) ::closesocket(a);
    ::WSASetLastError(err);
    return false;
  }
  // Small device messages go out at once, as over a socketpair.
  const BOOL on = TRUE;
  u_long nonBlocking = 1;
  for (SOCKET s : {a, b}) {
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
  }
  out[0] = static_cast<SocketHandle>(a);
  out[1] = static_cast<SocketHandle>(b);
  return true;
}

int WaitReadable(SocketHandle s, int ms) {
  WSAPOLLFD p{sock(s), POLLRDNORM, 0};
  const int ready = ::WSAPoll(&p, 1, ms);
  if (ready == SOCKET_ERROR) return -1;
  return ready > 0 ? 1 : 0;
}

long SendSome(SocketHandle s, const std::uint8_t* data, std::size_t size) {
  for (;;) {
    const int n = ::send(sock(s), reinterpret_cast<const char*>(data), static_cast<int>(size), 0);
    if (n != SOCKET_ERROR) return n;
    if (::WSAGetLastError() != WSAEWOULDBLOCK) return -1;
    waitFor(sock(s), POLLWRNORM);
  }
}

long ReadSome(SocketHandle s, std::uint8_t* buf, std::size_t size) {
  for (;;) {
    const int n = ::recv(sock(s), reinterpret_cast<char*>(buf), static_cast<int>(size), 0);
    if (n != SOCKET_ERROR) return n;
    const int err = ::WSAGetLastError();
    // The far end's shutdown or close ends the stream as on POSIX.
    if (err == WSAECONNRESET || err == WSAECONNABORTED || err == WSAESHUTDOWN) return 0;
    if (err != WSAEWOULDBLOCK) return -1;
    waitFor(sock(s), POLLRDNORM);
  }
}

void ShutdownSocket(SocketHandle s) { ::shutdown(sock(s), SD_BOTH); }

void CloseSocket(SocketHandle s) { ::closesocket(sock(s)); }

int SocketError() { return ::WSAGetLastError(); }

std::string SocketErrorText(int code) { return std::system_category().message(code); }

int ConnectionRefusedCode() { return WSAECONNREFUSED; }

bool ConnectAnsweredWithin(int port, int ms, SocketHandle& out) {
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  out = static_cast<SocketHandle>(s);
  if (s == INVALID_SOCKET) return false;
  u_long nonBlocking = 1;
  ::ioctlsocket(s, FIONBIO, &nonBlocking);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<u_short>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  WSAPOLLFD p{s, POLLWRNORM, 0};
  return ::WSAPoll(&p, 1, ms) == 1;
}

}  // namespace korvex::testing
