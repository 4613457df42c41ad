// The Winsock sockets under DialTCP and the TCP connection. The connect waits on a network event
// (WSAEventSelect) together with the dial's wake-up event, so the dial's context ends it at once;
// the connection then reads and writes with overlapped I/O.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>

#include "tervik/transport/dial.h"
#include "tervik/transport/errors.h"
#include "tervik/transport/overlapped_stream.h"

namespace tervik::transport::detail {
namespace {

constexpr ULONG kKeepAliveMillis = 30'000;

Error lastSocketError(std::string_view op) { return SysError(::WSAGetLastError(), op); }

class winWaker final : public DialWaker {
 public:
  explicit winWaker(Event event) : event_(std::move(event)) {}
  void Wake() override { event_.Set(); }
  const Event& Get() const { return event_; }

 private:
  Event event_;
};

// Small writes (commands to the receiver) go out at once; a dead peer is noticed within minutes
// even on an idle link.
Error configure(SOCKET s) {
  const BOOL on = TRUE;
  if (::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on) !=
      0) {
    return lastSocketError("setsockopt");
  }
  tcp_keepalive keepAlive{1, kKeepAliveMillis, kKeepAliveMillis};
  DWORD returned = 0;
  if (::WSAIoctl(s, SIO_KEEPALIVE_VALS, &keepAlive, sizeof keepAlive, nullptr, 0, &returned,
                 nullptr, nullptr) != 0) {
    return lastSocketError("setsockopt");
  }
  return {};
}

// Connects a new socket to `ep`: the socket, or the error without its "dial tcp" part, or nothing
// when `wake` ended the wait. The socket is left blocking, with no network events selected, for
// the overlapped stream.
std::optional<Result<SOCKET>> connectTo(const Endpoint& ep, const Event& wake) {
  const auto* addr = reinterpret_cast<const sockaddr*>(ep.addr);
  const SOCKET s = ::WSASocketW(addr->sa_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return Fail(lastSocketError("socket"));
  auto fail = [&](Error err) -> Result<SOCKET> {
    ::closesocket(s);
    return Fail(std::move(err));
  };
  Result<Event> connected = Event::New();
  if (!connected) return fail(connected.error());
  // Selecting the event makes the socket non-blocking, so connect returns at once.
  if (::WSAEventSelect(s, connected->Get(), FD_CONNECT) != 0) {
    return fail(lastSocketError("connect"));
  }
  if (::connect(s, addr, ep.len) != 0 && ::WSAGetLastError() != WSAEWOULDBLOCK) {
    return fail(lastSocketError("connect"));
  }
  const HANDLE waits[2] = {wake.Get(), connected->Get()};
  const DWORD r = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  if (r == WAIT_OBJECT_0) {
    ::closesocket(s);
    return std::nullopt;
  }
  if (r != WAIT_OBJECT_0 + 1) return fail(SysError(static_cast<int>(::GetLastError()), "connect"));
  WSANETWORKEVENTS events{};
  if (::WSAEnumNetworkEvents(s, connected->Get(), &events) != 0) {
    return fail(lastSocketError("connect"));
  }
  if (const int err = events.iErrorCode[FD_CONNECT_BIT]; err != 0) {
    return fail(SysError(err, "connect"));
  }
  u_long blocking = 0;
  if (::WSAEventSelect(s, nullptr, 0) != 0 || ::ioctlsocket(s, FIONBIO, &blocking) != 0) {
    return fail(lastSocketError("connect"));
  }
  if (Error err = configure(s)) return fail(err);
  return s;
}

}  // namespace

// Winsock is started once for the life of the process; its error stands for every dial after.
Error StartSockets() {
  static const int rc = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  return rc == 0 ? Error() : SysError(rc, "WSAStartup");
}

Result<std::shared_ptr<DialWaker>> DialWaker::New() {
  Result<Event> made = Event::New();
  if (!made) return Fail(made.error());
  return std::make_shared<winWaker>(std::move(*made));
}

std::optional<Result<std::unique_ptr<TCPConn>>> Connect(const Endpoint& ep, DialWaker& waker,
                                                        const std::string& remote) {
  std::optional<Result<SOCKET>> connected = connectTo(ep, static_cast<winWaker&>(waker).Get());
  if (!connected) return std::nullopt;
  if (!*connected) return Fail(connected->error());
  const SOCKET s = **connected;
  Endpoint local;
  local.len = sizeof local.addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(local.addr), &local.len);
  const std::string localText = EndpointText(local.addr, local.len);
  auto stream = OverlappedStream::New(reinterpret_cast<HANDLE>(s), HandleKind::Socket,
                                      "tcp " + localText + "->" + remote);
  if (!stream) {
    ::closesocket(s);
    return Fail(stream.error());
  }
  return std::make_unique<StreamTCP<OverlappedStream>>(std::move(*stream), localText, remote);
}

}  // namespace tervik::transport::detail
