// The device link object: one Receiver owns the byte link to a GNSS receiver (serial port or TCP
// connection), splits what it reads into frames and hands them to subscribers, serialises every
// write to the device, and runs command/response transactions.
//
// Three tasks run per started receiver: the read loop (decodes and dispatches frames), the write
// loop (the only writer of the link) and a watcher that stops the receiver when its context ends.
// Once stopped, for whatever reason, the receiver stays stopped: consumers see their subscription
// queues close and Done() raised, and read the first reason from Err().
//
// Receivers are shared between their owner and helpers (subscribers, the GGA forwarder), so they
// only exist as std::shared_ptr made by New.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "tervik/base/chan.h"
#include "tervik/base/context.h"
#include "tervik/base/error.h"
#include "tervik/base/io.h"
#include "tervik/base/signal.h"
#include "tervik/base/waitgroup.h"
#include "tervik/receiver/frame.h"

namespace tervik::receiver {

// Err() after Close, and what a stopped receiver answers to Start and Subscribe.
extern const Error ErrClosed;  // "receiver closed"
// Write, Request and helpers that need a running link, before Start.
extern const Error ErrNotStarted;  // "receiver not started"

// The largest block one Write may carry.
inline constexpr std::size_t kMaxWriteBytes = 1 << 20;

// Picks the response of a Request. Runs on the read loop while the receiver is locked, so it must
// be quick and must not call back into the receiver.
using ResponseMatcher = std::function<bool(const Frame&)>;

class Receiver;
class Recording;
struct RecordingOptions;

namespace detail {
struct SubscriptionQueue;
class RecordingState;
}

// A consumer's bounded queue of frames. Frames that do not fit are dropped and counted; the read
// loop never waits for a consumer. The queue closes when the subscription or the receiver closes
// (queued frames can still be drained). Destroying a subscription closes it.
class Subscription {
 public:
  Subscription(Subscription&&) noexcept = default;
  ~Subscription();

  // The frames, in stream order, each with its own copy of the data. Consumers only receive from
  // it (Recv, TryRecv, Select).
  const Chan<Frame>& C() const;

  // Stops delivery and closes the queue. Idempotent; safe after the receiver stopped.
  void Close();

  // Frames not delivered because the queue was full.
  std::uint64_t Dropped() const;

 private:
  friend class Receiver;
  Subscription(std::weak_ptr<Receiver> owner, std::shared_ptr<detail::SubscriptionQueue> queue);

  std::weak_ptr<Receiver> owner_;
  std::shared_ptr<detail::SubscriptionQueue> queue_;
};

class Receiver : public std::enable_shared_from_this<Receiver> {
 public:
  // An idle receiver over `link`, which it owns from now on (closed when the receiver stops and
  // released with the receiver). Does not touch the link.
  static std::shared_ptr<Receiver> New(std::unique_ptr<ReadWriteCloser> link);

  // Close(), then releases the link.
  ~Receiver();

  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  // Starts the read loop, the write loop and the watcher; the receiver stops when `ctx` ends.
  // Errors: ErrClosed once stopped, "receiver already started", "nil connection", or the
  // context's error when it has already ended.
  Error Start(const Context& ctx);

  // A queue of the frames of protocol `filter` (Any: all frames) holding at most `capacity`.
  // Allowed before and after Start. Errors: "invalid subscription filter or capacity"
  // (capacity below 1 or filter not a Protocol), ErrClosed once stopped.
  Result<Subscription> Subscribe(Protocol filter, int capacity);

  // Writes `data` (at most kMaxWriteBytes, "write exceeds 1 MiB" otherwise, and then nothing is
  // written) through the write loop and waits for the result. Returns ErrNotStarted before
  // Start, the stop reason once stopped, the context's error if `ctx` ends first, or the link's
  // write error (which stops the receiver). If `ctx` ends while the bytes are being written the
  // receiver stops with the context's error, since the device may have taken half a command.
  Error Write(const Context& ctx, std::span<const std::uint8_t> data);

  // One command/response transaction: writes `packet` and returns the first dispatched frame
  // `match` accepts. Transactions run one at a time; ordinary Writes may pass between a
  // command and its response. `ctx` must carry a deadline ("request requires a context
  // deadline"; "nil response matcher" without `match`; nothing is written then). A failed
  // command write and a deadline passing before the response both stop the receiver with that
  // error, since the device's state is then unknown.
  Result<Frame> Request(const Context& ctx, std::span<const std::uint8_t> packet,
                        ResponseMatcher match);

  // Stops the receiver with ErrClosed (unless it stopped already) and waits for its tasks to end.
  // Always succeeds; later calls return at once. Must not be called from a ResponseMatcher.
  Error Close();

  // Raised once the receiver has stopped.
  Signal Done() const;

  // The first stop reason; no error while running (or never started).
  Error Err() const;

  // Starts recording the link's traffic into the files of `opts` (recording.h). At most one
  // recording per receiver (ErrRecordingActive); only while running (ErrNotStarted, or the stop
  // reason). Option errors: "negative queue limit", "correction target specified twice",
  // "shared recording requires a device file", "no recording target", "device and correction
  // files must differ", "recording target must be a regular file", "recording target must be
  // empty", "recording target offset must be zero", or the file's status error.
  Result<std::unique_ptr<Recording>> StartRecording(const RecordingOptions& opts);

  // Runs `fn` once, on a task of its own, when the running receiver stops (its context ends).
  // The returned function cancels that and tells whether it did, as AfterFunc's does. For helpers
  // whose work must end with the receiver. Fails with ErrNotStarted before Start and with the stop
  // reason once stopped.
  Result<std::function<bool()>> AfterStop(std::function<void()> fn);

 private:
  friend class Subscription;
  friend class detail::RecordingState;

  struct writeRequest {
    Context ctx;
    std::vector<std::uint8_t> data;
    Chan<Error> reply;
  };
  struct responseWaiter {
    ResponseMatcher match;
    Chan<Frame> response{1};
  };
  // The one token of the transaction slot: a Request holds it from its write to its return.
  struct transactionToken {};

  explicit Receiver(std::unique_ptr<ReadWriteCloser> link);

  // Success once started and running; ErrNotStarted before Start; the stop reason once stopped.
  Error readyLocked() const;
  // Takes the transaction slot, waiting while another Request holds it.
  Error acquireTransaction(const Context& ctx);
  // Waits for the response of the installed waiter.
  Result<Frame> awaitResponse(const Context& ctx, const std::shared_ptr<responseWaiter>& waiter);
  void readLoop();
  void writeLoop();
  void watch();
  // Hands a decoded frame to the pending request and the subscribers, under mu_.
  void dispatch(Frame&& frame);
  // Stops the receiver for `why` (the first reason wins) and closes the link.
  void stop(Error why);
  void unsubscribe(const detail::SubscriptionQueue& queue);
  // Hands bytes written to the device to the active recording.
  void recordWritten(std::span<const std::uint8_t> data);
  // Called by a finished recording.
  void detachRecording(const detail::RecordingState* state);

  // Released only after every task has ended (the tasks below are declared last).
  const std::unique_ptr<ReadWriteCloser> conn_;

  mutable std::mutex mu_;                    // also held for the whole of a dispatch
  bool started_ = false;                     // guarded by mu_
  bool closed_ = false;                      // guarded by mu_
  Error err_;                                // guarded by mu_
  std::shared_ptr<responseWaiter> pending_;  // guarded by mu_
  std::vector<std::shared_ptr<detail::SubscriptionQueue>> subs_;  // guarded by mu_
  std::shared_ptr<detail::RecordingState> recording_;             // guarded by mu_
  // Set in Start before the tasks exist and never changed afterwards.
  Context ctx_;
  CancelFunc cancel_;

  WaitGroup wg_;
  const Signal done_;
  // Closed by stop, which wakes writers waiting for room.
  const Chan<writeRequest> writes_{128};
  // Holds the token while no Request runs.
  const Chan<transactionToken> transactions_{1};

  std::array<std::jthread, 3> tasks_;
};

namespace detail {

// The shared part of a Subscription: the receiver delivers into it while it is subscribed.
struct SubscriptionQueue {
  SubscriptionQueue(Protocol filter, std::size_t capacity) : frames(capacity), filter(filter) {}

  const Chan<Frame> frames;
  const Protocol filter;
  std::atomic<std::uint64_t> dropped{0};
};

}  // namespace detail
}  // namespace tervik::receiver
