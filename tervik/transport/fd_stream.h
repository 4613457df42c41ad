// The POSIX core of every link: a non-blocking descriptor that one task may read while another
// writes, changes its settings or closes it. Each wait is a poll() on the descriptor together
// with a wake-up event, so Close wakes whoever waits at once, and the descriptor is released
// only after no call is inside it any more (so its number cannot be reused under a reader).
//
// Used by the serial port and the TCP connection; a Windows build replaces this file with its own
// waits on overlapped I/O.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "tervik/base/error.h"
#include "tervik/base/function_ref.h"
#include "tervik/base/io.h"
#include "tervik/transport/call_gate.h"

namespace tervik::transport::detail {

using SteadyTime = std::chrono::steady_clock::time_point;

// An event descriptor that, once woken, stays readable, so every poll() that includes it returns.
class Waker {
 public:
  // A new, unwoken event; fails only when the process is out of descriptors.
  static Result<Waker> New();

  Waker(Waker&& other) noexcept;
  Waker& operator=(Waker&& other) noexcept;
  ~Waker();

  // Wakes every present and future wait on FD(). Safe from any task.
  void Wake() const;

  int FD() const { return fd_; }

 private:
  explicit Waker(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// How a wait on a descriptor ended.
enum class Ready { IO, Woken, TimedOut };

// Waits until `fd` has one of `events` pending, has failed or hung up (IO), `waker` was woken
// (Woken; it wins over IO), or `deadline` passed (TimedOut). A deadline already passed still
// looks once, so data that is waiting is not reported as a time-out. Fails only if poll() does.
Result<Ready> WaitFor(int fd, short events, const Waker& waker, std::optional<SteadyTime> deadline);

// Whether writes go through send(): a socket must not raise SIGPIPE when its peer has gone.
enum class FDKind { Device, Socket };

class FDStream {
 public:
  // Owns `fd`, which must already be non-blocking. `name` names the link in error texts
  // ("read <name>: input/output error").
  FDStream(int fd, Waker waker, FDKind kind, std::string name);
  ~FDStream();

  FDStream(const FDStream&) = delete;
  FDStream& operator=(const FDStream&) = delete;

  // Waits for input until `deadline` (none: until input, end of stream or Close), then reads
  // what is there. End of stream is ErrEOF as it stands; a passed deadline wraps ErrTimeout, a
  // closed stream ErrClosed, a system error its description, all as "read <name>: <cause>".
  IOResult Read(std::span<std::uint8_t> buf, std::optional<SteadyTime> deadline);

  // Writes all of `data`, waiting whenever the descriptor is full, until done, `deadline`
  // passes, Close is called or the system fails; returns the bytes written with the error
  // ("write <name>: <cause>", causes as for Read).
  IOResult Write(std::span<const std::uint8_t> data, std::optional<SteadyTime> deadline);

  // Runs `fn` with the descriptor, which stays open during the call (for settings and
  // modem-line calls); ErrClosed after Close.
  Error Use(FunctionRef<Error(int fd)> fn);

  // Wakes every waiting call, waits until none is left inside, then releases the descriptor.
  // Idempotent; only the call that released the descriptor reports close()'s error.
  Error Close();

  const std::string& Name() const { return name_; }

 private:
  const FDKind kind_;
  const std::string name_;
  const Waker waker_;
  CallGate gate_;
  int fd_;  // released by Close under the gate's lock; stable while a call is inside
};

}  // namespace tervik::transport::detail
