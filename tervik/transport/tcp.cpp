#include "tervik/transport/tcp.h"

#include <mutex>
#include <thread>

#include "tervik/base/select.h"
#include "tervik/base/signal.h"
#include "tervik/transport/dial.h"
#include "tervik/transport/errors.h"
#include "tervik/transport/hostport.h"

namespace tervik::transport {
namespace {

using detail::Endpoint;
using detail::Lookup;

constexpr auto kDialTimeout = std::chrono::seconds(10);

// Runs `f` when leaving the scope.
template <typename F>
struct onReturn {
  F f;
  ~onReturn() { f(); }
};

// The error for a dial that `ctx` (the caller's) or the dial's own time limit ended.
Error endedError(const Context& ctx) {
  Error err = ctx.Err();
  return err ? err : ErrTimeout;
}

// The addresses of host:port. A numeric host needs no lookup; a name is looked up on a task of
// its own, which the dial abandons (to finish on its own) when `dialCtx` ends first, because the
// resolver cannot be interrupted.
Result<std::vector<Endpoint>> resolve(const Context& ctx, const Context& dialCtx,
                                      const std::string& host, const std::string& port) {
  Lookup numeric = detail::LookUp(host, port, true);
  if (numeric.code == 0) return numeric.endpoints;
  const std::string op = "dial tcp: lookup " + host;
  if (!detail::IsNoName(numeric.code)) return Fail(Wrap(detail::LookupError(numeric.code), op));

  struct pending {
    std::mutex mu;
    Lookup result;  // guarded by mu
    Signal done;
  };
  auto state = std::make_shared<pending>();
  std::thread([state, host, port] {
    Lookup r = detail::LookUp(host, port, false);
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

}  // namespace

Result<std::unique_ptr<TCPConn>> DialTCP(const Context& ctx, std::string_view address) {
  auto hostPort = SplitHostPort(address);
  if (!hostPort) return Fail(Wrap(hostPort.error(), "dial tcp"));
  if (Error err = ctx.Err()) return Fail(Wrap(err, "dial tcp " + std::string(address)));
  if (Error err = detail::StartSockets()) return Fail(Wrap(err, "dial tcp"));
  auto [dialCtx, cancel] = WithTimeout(ctx, kDialTimeout);
  onReturn cancelDial{[&] { cancel(); }};

  auto endpoints = resolve(ctx, dialCtx, hostPort->first, hostPort->second);
  if (!endpoints) return Fail(endpoints.error());

  // The wake-up may still run after the dial returned, so it is shared.
  Result<std::shared_ptr<detail::DialWaker>> waker = detail::DialWaker::New();
  if (!waker) return Fail(Wrap(waker.error(), "dial tcp"));
  auto stopWake = AfterFunc(dialCtx, [w = *waker] { w->Wake(); });
  onReturn stopWaking{[&] { stopWake(); }};

  Error first;
  for (const Endpoint& ep : *endpoints) {
    const std::string remote = detail::EndpointText(ep.addr, ep.len);
    const std::string op = "dial tcp " + remote;
    std::optional<Result<std::unique_ptr<TCPConn>>> connected;
    if (!dialCtx.Err()) connected = detail::Connect(ep, **waker, remote);
    if (!connected) return Fail(Wrap(endedError(ctx), op));
    if (!*connected) {
      if (!first) first = Wrap(connected->error(), op);
      continue;
    }
    return std::move(**connected);
  }
  return Fail(first);
}

IOResult TimedTCP::Read(std::span<std::uint8_t> buf) {
  conn_->SetReadDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
  IOResult r = conn_->Read(buf);
  if (Is(r.err, ErrTimeout)) r.err = {};
  return r;
}

}  // namespace tervik::transport
