// The Win32 core of every link, in place of the POSIX descriptor stream (fd_stream.h): a handle
// opened for overlapped I/O (a COM port) or a socket, which one task may read while another
// writes, changes its settings or closes it. Each call starts one overlapped operation and waits
// for it together with a wake-up event, so Close wakes whoever waits at once; an operation whose
// wait ends early is cancelled (CancelIoEx) and its result collected before the call returns, and
// the handle is released only after no call is inside it any more.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "tervik/base/error.h"
#include "tervik/base/function_ref.h"
#include "tervik/base/io.h"
#include "tervik/transport/call_gate.h"

namespace tervik::transport::detail {

using SteadyTime = std::chrono::steady_clock::time_point;

// A manual-reset Win32 event, closed when it goes.
class Event {
 public:
  // A new, unset event; fails only when the system is out of handles.
  static Result<Event> New();

  Event(Event&& other) noexcept;
  Event& operator=(Event&& other) noexcept;
  ~Event();

  void Set() const { ::SetEvent(h_); }
  HANDLE Get() const { return h_; }

 private:
  explicit Event(HANDLE h) : h_(h) {}
  HANDLE h_ = nullptr;
};

// The longest wait until `deadline` in milliseconds for WaitForMultipleObjects, rounded up so a
// wait never ends just before it; INFINITE for none.
DWORD WaitMillis(std::optional<SteadyTime> deadline);

// Whether the handle is a socket (WSARecv/WSASend, a zero-byte read is the peer's close) or a
// device (ReadFile/WriteFile, a zero-byte read is the device's own time-out).
enum class HandleKind { Device, Socket };

class OverlappedStream {
 public:
  // Makes the stream's events; on failure `h` stays the caller's.
  static Result<std::unique_ptr<OverlappedStream>> New(HANDLE h, HandleKind kind,
                                                       std::string name);
  ~OverlappedStream();

  OverlappedStream(const OverlappedStream&) = delete;
  OverlappedStream& operator=(const OverlappedStream&) = delete;

  // Waits for input until `deadline` (none: until input, end of stream or Close) and returns what
  // arrived. End of stream is ErrEOF as it stands; a passed deadline wraps ErrTimeout, a closed
  // stream ErrClosed, a system error its description, all as "read <name>: <cause>".
  IOResult Read(std::span<std::uint8_t> buf, std::optional<SteadyTime> deadline);

  // Writes all of `data` until done, `deadline` passes, Close is called or the system fails;
  // returns the bytes written with the error ("write <name>: <cause>").
  IOResult Write(std::span<const std::uint8_t> data, std::optional<SteadyTime> deadline);

  // Runs `fn` with the handle, which stays open during the call; ErrClosed after Close.
  Error Use(FunctionRef<Error(HANDLE h)> fn);

  // Wakes every waiting call, waits until none is left inside, then releases the handle.
  // Idempotent; only the call that released the handle reports the system's error.
  Error Close();

  const std::string& Name() const { return name_; }

 private:
  OverlappedStream(HANDLE h, HandleKind kind, std::string name, Event wake, Event readDone,
                   Event writeDone);

  // How one overlapped operation ended: the bytes moved, and the Win32 error (0: none).
  struct outcome {
    DWORD n = 0;
    DWORD err = 0;
    bool woken = false;
    bool timedOut = false;
  };
  outcome transfer(bool reading, std::uint8_t* data, DWORD size, const Event& done,
                   std::optional<SteadyTime> deadline);

  const HandleKind kind_;
  const std::string name_;
  const Event wake_, readDone_, writeDone_;
  CallGate gate_;
  HANDLE h_;  // released by Close under the gate's lock; stable while a call is inside
};

}  // namespace tervik::transport::detail
