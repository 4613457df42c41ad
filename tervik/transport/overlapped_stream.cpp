/*
 * Implements the overlapped stream. New makes three manual-reset events: one to wake waiters, and
 * one each for read and write completion, so a read and a write can be in flight together. Read
 * and Write hold the call gate for their whole run and loop over transfer. Each transfer starts
 * one WSARecv/WSASend or ReadFile/WriteFile, waits for its completion event or the wake event, and
 * cancels the operation on wake or deadline before collecting its result. Close asks the gate to
 * close, setting the wake event from inside it, then releases the handle while holding the lock
 * the gate returns.
 */
#include "tervik/transport/overlapped_stream.h"

#include <algorithm>
#include <utility>

#include "tervik/base/os_error.h"
#include "tervik/transport/errors.h"

namespace tervik::transport::detail {

Result<Event> Event::New() {
  // Manual reset (TRUE) keeps a set wake event set, so every waiter sees it, and so does the check
  // after each wait in transfer.
  HANDLE h = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (h == nullptr) return Fail(SysError(static_cast<int>(::GetLastError()), "CreateEvent"));
  return Event(h);
}

// The moved-from event holds null, which the destructor and assignment skip.
Event::Event(Event&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}

Event& Event::operator=(Event&& other) noexcept {
  if (this != &other) {
    if (h_ != nullptr) ::CloseHandle(h_);
    h_ = std::exchange(other.h_, nullptr);
  }
  return *this;
}

Event::~Event() {
  if (h_ != nullptr) ::CloseHandle(h_);
}

// Example: 1.2 ms left rounds up to 2, and a passed deadline gives 0, a single poll. The 2^30 ms
// cap keeps the result below INFINITE.
DWORD WaitMillis(std::optional<SteadyTime> deadline) {
  if (!deadline) return INFINITE;
  const auto left = *deadline - std::chrono::steady_clock::now();
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(ms, 1 << 30));
}

Result<std::unique_ptr<OverlappedStream>> OverlappedStream::New(HANDLE h, HandleKind kind,
                                                                std::string name) {
  Result<Event> wake = Event::New();
  Result<Event> readDone = Event::New();
  Result<Event> writeDone = Event::New();
  // On failure the events that were made close themselves and `h` is never touched, so it stays
  // the caller's to close.
  for (const Result<Event>* e : {&wake, &readDone, &writeDone}) {
    if (!*e) return Fail(e->error());
  }
  return std::unique_ptr<OverlappedStream>(new OverlappedStream(
      h, kind, std::move(name), std::move(*wake), std::move(*readDone), std::move(*writeDone)));
}

OverlappedStream::OverlappedStream(HANDLE h, HandleKind kind, std::string name, Event wake,
                                   Event readDone, Event writeDone)
    : kind_(kind),
      name_(std::move(name)),
      wake_(std::move(wake)),
      readDone_(std::move(readDone)),
      writeDone_(std::move(writeDone)),
      h_(h) {}

// A caller that cares about the close error closes first; here the handle goes either way.
OverlappedStream::~OverlappedStream() { (void)Close(); }

OverlappedStream::outcome OverlappedStream::transfer(bool reading, std::uint8_t* data, DWORD size,
                                                     const Event& done,
                                                     std::optional<SteadyTime> deadline) {
  OVERLAPPED ov{};
  // Each direction has its own completion event, so a concurrent read and write never reset each
  // other's; the reset clears a completion left over from the previous operation.
  ov.hEvent = done.Get();
  ::ResetEvent(ov.hEvent);
  outcome out;
  bool started;
  if (kind_ == HandleKind::Socket) {
    WSABUF buf{size, reinterpret_cast<char*>(data)};
    DWORD flags = 0;
    const SOCKET s = reinterpret_cast<SOCKET>(h_);
    const int rc = reading ? ::WSARecv(s, &buf, 1, nullptr, &flags, &ov, nullptr)
                           : ::WSASend(s, &buf, 1, nullptr, 0, &ov, nullptr);
    // An immediate completion still signals the event and is read by GetOverlappedResult below, so
    // both the immediate and the pending path wait the same way.
    started = rc == 0 || ::WSAGetLastError() == WSA_IO_PENDING;
    if (!started) out.err = static_cast<DWORD>(::WSAGetLastError());
  } else {
    const BOOL ok = reading ? ::ReadFile(h_, data, size, nullptr, &ov)
                            : ::WriteFile(h_, data, size, nullptr, &ov);
    started = ok || ::GetLastError() == ERROR_IO_PENDING;
    if (!started) out.err = ::GetLastError();
  }
  if (!started) return out;

  const HANDLE waits[2] = {wake_.Get(), ov.hEvent};
  const DWORD r = ::WaitForMultipleObjects(2, waits, FALSE, WaitMillis(deadline));
  // As on POSIX, a Close wins over a completion that came at the same time.
  out.woken = ::WaitForSingleObject(wake_.Get(), 0) == WAIT_OBJECT_0;
  // Any result other than the completion event (wake, time-out or a failed wait) cancels the
  // operation. timedOut stays false when woken, so callers can tell Close from the deadline.
  if (r != WAIT_OBJECT_0 + 1 || out.woken) {
    out.timedOut = !out.woken;
    ::CancelIoEx(h_, &ov);
  }
  // The operation must be over before `ov` and the buffer go away.
  if (!::GetOverlappedResult(h_, &ov, &out.n, TRUE)) out.err = ::GetLastError();
  return out;
}

namespace {

// "<verb> <name>: <cause>", built only when a call fails.
Error opError(const char* verb, const std::string& name, const Error& cause) {
  return Wrap(cause, std::string(verb) + " " + name);
}

constexpr DWORD kChunk = 1 << 16;

}  // namespace

IOResult OverlappedStream::Read(std::span<std::uint8_t> buf, std::optional<SteadyTime> deadline) {
  CallGate::Call call(gate_);
  if (!call) return {0, opError("read", name_, ErrClosed)};
  if (buf.empty()) return {};
  // The size is capped at 2^30 bytes so it fits a DWORD; a larger buffer simply gets a partial
  // read.
  const DWORD size = static_cast<DWORD>(std::min<std::size_t>(buf.size(), 1u << 30));
  for (;;) {
    outcome o = transfer(true, buf.data(), size, readDone_, deadline);
    // Bytes win over any error or wake: data that arrived is returned even if the operation was
    // cancelled afterwards.
    if (o.n > 0) return {o.n, {}};
    if (o.woken) return {0, opError("read", name_, ErrClosed)};
    // An abort from the cancel in transfer counts as a time-out only when no Close woke the wait,
    // and that case was handled just above.
    if (o.err == ERROR_OPERATION_ABORTED && o.timedOut) {
      return {0, opError("read", name_, ErrTimeout)};
    }
    if (o.err == ERROR_HANDLE_EOF || o.err == ERROR_BROKEN_PIPE) return {0, ErrEOF};
    if (o.err != 0) return {0, opError("read", name_, Errno(static_cast<int>(o.err)))};
    // Nothing and no error: the peer's orderly close on a socket, the port's own read time-out
    // on a device, after which the wait goes on until the deadline.
    if (kind_ == HandleKind::Socket) return {0, ErrEOF};
    // A device read that finished empty before the deadline starts again with the same deadline,
    // and keeps looping until the deadline is reached.
    if (o.timedOut || WaitMillis(deadline) == 0) return {0, opError("read", name_, ErrTimeout)};
  }
}

IOResult OverlappedStream::Write(std::span<const std::uint8_t> data,
                                 std::optional<SteadyTime> deadline) {
  CallGate::Call call(gate_);
  if (!call) return {0, opError("write", name_, ErrClosed)};
  std::size_t done = 0;
  while (done < data.size()) {
    // In chunks, so that a write ended by its deadline has counted what went out.
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, kChunk));
    outcome o = transfer(false, const_cast<std::uint8_t*>(data.data() + done), size, writeDone_,
                         deadline);
    // The bytes are counted before any error check, so a partly finished write reports them along
    // with its error.
    done += o.n;
    if (o.woken) return {done, opError("write", name_, ErrClosed)};
    if (o.err == ERROR_OPERATION_ABORTED && o.timedOut) {
      return {done, opError("write", name_, ErrTimeout)};
    }
    if (o.err != 0) return {done, opError("write", name_, Errno(static_cast<int>(o.err)))};
    // A write that moves nothing and reports no error would otherwise loop for ever.
    if (o.n == 0) return {done, opError("write", name_, ErrShortWrite)};
  }
  return {done, {}};
}

Error OverlappedStream::Use(FunctionRef<Error(HANDLE h)> fn) {
  CallGate::Call call(gate_);
  if (!call) return ErrClosed;
  return fn(h_);
}

Error OverlappedStream::Close() {
  std::unique_lock lock = gate_.Close([&] { wake_.Set(); });
  // A second Close finds the handle already gone and returns no error, so only the first Close
  // reports the system's error.
  if (h_ == INVALID_HANDLE_VALUE) return {};
  const HANDLE h = std::exchange(h_, INVALID_HANDLE_VALUE);
  // Sockets are closed with closesocket and their error is read with WSAGetLastError; other
  // handles use CloseHandle and GetLastError.
  const bool ok = kind_ == HandleKind::Socket
                      ? ::closesocket(reinterpret_cast<SOCKET>(h)) == 0
                      : ::CloseHandle(h) != 0;
  if (!ok) {
    const int err = kind_ == HandleKind::Socket ? ::WSAGetLastError()
                                                : static_cast<int>(::GetLastError());
    return opError("close", name_, Errno(err));
  }
  return {};
}

}  // namespace tervik::transport::detail
