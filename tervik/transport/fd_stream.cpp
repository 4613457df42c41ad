/*
 * Implements the POSIX descriptor stream. Every blocking step is a poll() on the descriptor
 * together with an eventfd waker. Read, Write and Use each enter through the CallGate, so Close
 * can wake them, wait until they have left, and only then close the descriptor. WaitFor turns a
 * deadline into a poll timeout and reports IO, Woken or TimedOut. Read and Write loop over
 * WaitFor, retry on EINTR and EAGAIN, and wrap failures as "<verb> <name>: <cause>".
 */
#include "tervik/transport/fd_stream.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "tervik/transport/errors.h"

namespace tervik::transport::detail {

Result<Waker> Waker::New() {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return Fail(SysError(errno, "eventfd"));
  return Waker(fd);
}

Waker::Waker(Waker&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Waker& Waker::operator=(Waker&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Waker::~Waker() {
  if (fd_ >= 0) ::close(fd_);
}

void Waker::Wake() const {
  // The counter is never read back, so it stays readable; a full counter (EAGAIN) is just as
  // readable.
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t ignored = ::write(fd_, &one, sizeof one);
}

Result<Ready> WaitFor(int fd, short events, const Waker& waker,
                      std::optional<SteadyTime> deadline) {
  for (;;) {
    int timeoutMs = -1;
    if (deadline) {
      const auto left = *deadline - std::chrono::steady_clock::now();
      // Round up, so a wait never ends just before its deadline.
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      // Zero or less means poll looks once without waiting; larger waits are capped at 2^30 ms to
      // fit an int. For example, 1.2 ms left rounds up to 2.
      timeoutMs = ms <= 0 ? 0 : static_cast<int>(std::min<long long>(ms, 1 << 30));
    }
    pollfd fds[2] = {{fd, events, 0}, {waker.FD(), POLLIN, 0}};
    const int n = ::poll(fds, 2, timeoutMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(SysError(errno, "poll"));
    }
    // Woken is checked before IO, so a Close wins even when data is also pending.
    if (fds[1].revents != 0) return Ready::Woken;
    if (fds[0].revents != 0) return Ready::IO;
    // A poll that returned with nothing ready loops again; it is a time-out only when the timeout
    // was already zero or the deadline has now passed.
    if (timeoutMs == 0 || (deadline && std::chrono::steady_clock::now() >= *deadline)) {
      return Ready::TimedOut;
    }
  }
}

FDStream::FDStream(int fd, Waker waker, FDKind kind, std::string name)
    : kind_(kind), name_(std::move(name)), waker_(std::move(waker)), fd_(fd) {}

// A caller that cares about the close error closes first; here the descriptor goes either way.
FDStream::~FDStream() { (void)Close(); }

namespace {

// The cause a wait that did not end in IO stands for.
Error waitError(const Result<Ready>& ready) {
  // A failed wait keeps poll's own error; Woken means Close has begun, so the cause is ErrClosed;
  // the remaining case is a time-out.
  if (!ready) return ready.error();
  return *ready == Ready::Woken ? ErrClosed : ErrTimeout;
}

// "<verb> <name>: <cause>", built only when a call fails.
Error opError(const char* verb, const std::string& name, const Error& cause) {
  return Wrap(cause, std::string(verb) + " " + name);
}

Error opError(const char* verb, const std::string& name, int errnum) {
  return SysError(errnum, std::string(verb) + " " + name);
}

}  // namespace

IOResult FDStream::Read(std::span<std::uint8_t> buf, std::optional<SteadyTime> deadline) {
  CallGate::Call call(gate_);
  // A refused call means Close is under way, so fd_ is not touched at all.
  if (!call) return {0, opError("read", name_, ErrClosed)};
  // An empty buffer returns at once, because a zero-length read returns 0, which would be taken
  // for end of stream.
  if (buf.empty()) return {};
  for (;;) {
    Result<Ready> ready = WaitFor(fd_, POLLIN, waker_, deadline);
    if (!ready || *ready != Ready::IO) return {0, opError("read", name_, waitError(ready))};
    const ssize_t n = ::read(fd_, buf.data(), buf.size());
    if (n > 0) return {static_cast<std::size_t>(n), {}};
    if (n == 0) return {0, ErrEOF};
    // EAGAIN after a readiness report and EINTR both go back to waiting, still bounded by the same
    // deadline.
    if (errno != EAGAIN && errno != EINTR) return {0, opError("read", name_, errno)};
  }
}

IOResult FDStream::Write(std::span<const std::uint8_t> data, std::optional<SteadyTime> deadline) {
  CallGate::Call call(gate_);
  if (!call) return {0, opError("write", name_, ErrClosed)};
  std::size_t done = 0;
  while (done < data.size()) {
    const std::uint8_t* p = data.data() + done;
    const std::size_t left = data.size() - done;
    const ssize_t n =
        kind_ == FDKind::Socket ? ::send(fd_, p, left, MSG_NOSIGNAL) : ::write(fd_, p, left);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    // A write that accepted nothing is a short write; `done` tells the caller how much went out
    // before it.
    if (n == 0) return {done, opError("write", name_, ErrShortWrite)};
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return {done, opError("write", name_, errno)};
    // EAGAIN means the descriptor is full, so the loop waits for POLLOUT and then resumes at
    // `done`; a failed wait returns the partial count with its cause.
    Result<Ready> ready = WaitFor(fd_, POLLOUT, waker_, deadline);
    if (!ready || *ready != Ready::IO) return {done, opError("write", name_, waitError(ready))};
  }
  return {done, {}};
}

// The Call keeps Close from releasing fd_ until `fn` returns; after Close, `fn` is never run.
Error FDStream::Use(FunctionRef<Error(int fd)> fn) {
  CallGate::Call call(gate_);
  if (!call) return ErrClosed;
  return fn(fd_);
}

Error FDStream::Close() {
  // The returned lock is held until Close returns. By then no call is inside, so fd_ can change
  // safely; a second Close finds fd_ at -1 and returns no error.
  std::unique_lock lock = gate_.Close([&] { waker_.Wake(); });
  if (fd_ < 0) return {};
  const int fd = std::exchange(fd_, -1);
  // Linux releases the descriptor even when close() reports EINTR, so it is never retried.
  if (::close(fd) != 0 && errno != EINTR) return opError("close", name_, errno);
  return {};
}

}  // namespace tervik::transport::detail
