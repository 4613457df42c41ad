// Sockets for tests, over the platform's own (POSIX sockets, Winsock): connected pairs for
// in-process device links (socketpair on POSIX, a loopback TCP connection on Windows), loopback
// listeners that stand in for servers, and the few calls tests make on them. The reads and
// writes work on any stream descriptor on POSIX, so a pseudo-terminal can stand in for a socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace korvex::testing {

// A socket (SOCKET on Windows), or kNoSocket.
using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

// Starts the socket library where it needs starting (Winsock); idempotent, false on failure.
bool StartSockets();

// Two connected sockets in `out`; false when the system could not make them (SocketError says
// why).
bool SocketPair(SocketHandle out[2]);

// Waits up to `ms` for input or the end of the stream: 1 when there is some to read, 0 for
// nothing yet (the time-out, or an interruption), -1 on a failure (SocketError).
int WaitReadable(SocketHandle s, int ms);

// One send of up to `size` bytes (never raising SIGPIPE): the bytes sent, or -1 (SocketError).
long SendSome(SocketHandle s, const std::uint8_t* data, std::size_t size);

// One read of up to `size` bytes: the bytes read, 0 at the end of the stream, -1 (SocketError).
long ReadSome(SocketHandle s, std::uint8_t* buf, std::size_t size);

// Shuts both directions down, which wakes a blocked read or write on any task.
void ShutdownSocket(SocketHandle s);
void CloseSocket(SocketHandle s);

// The last socket call's error code (errno, or WSAGetLastError on Windows), and its text.
int SocketError();
std::string SocketErrorText(int code);

// The error code of a connect that nothing listens for (ECONNREFUSED, WSAECONNREFUSED).
int ConnectionRefusedCode();

// A listening TCP socket on loopback `host` ("127.0.0.1" or "::1") and an ephemeral port, which
// goes to `port`, with at most `backlog` connections waiting; kNoSocket when it failed.
SocketHandle ListenLoopback(const std::string& host, int backlog, int& port);

// The next connection on `listener`, waiting at most `ms`; kNoSocket when none came.
SocketHandle AcceptWithin(SocketHandle listener, int ms);

// Starts connecting a new socket to 127.0.0.1:`port`, which goes to `out` (the caller closes it),
// and tells whether the connect was answered within `ms`.
bool ConnectAnsweredWithin(int port, int ms, SocketHandle& out);

// A socket closed when it goes out of scope.
class OwnedSocket {
 public:
  explicit OwnedSocket(SocketHandle s = kNoSocket) : s_(s) {}
  OwnedSocket(OwnedSocket&& o) noexcept : s_(std::exchange(o.s_, kNoSocket)) {}
  OwnedSocket& operator=(OwnedSocket&& o) noexcept {
    Reset();
    s_ = std::exchange(o.s_, kNoSocket);
    return *this;
  }
  ~OwnedSocket() { Reset(); }
  void Reset() {
    if (s_ != kNoSocket) CloseSocket(std::exchange(s_, kNoSocket));
  }
  SocketHandle get() const { return s_; }
  bool ok() const { return s_ != kNoSocket; }
  // Hands the socket over; this no longer closes it.
  SocketHandle Release() { return std::exchange(s_, kNoSocket); }

  // Sends all of `data`; false when the socket failed first.
  bool SendAll(std::string_view data) {
    while (!data.empty()) {
      const long n = SendSome(s_, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Reads until `n` bytes came or the stream ended or failed; what came.
  std::string ReceiveUpTo(std::size_t n) {
    std::string got(n, '\0');
    std::size_t have = 0;
    while (have < n) {
      const long r = ReadSome(s_, reinterpret_cast<std::uint8_t*>(got.data()) + have, n - have);
      if (r <= 0) break;
      have += static_cast<std::size_t>(r);
    }
    got.resize(have);
    return got;
  }

 private:
  SocketHandle s_;
};

}  // namespace korvex::testing
