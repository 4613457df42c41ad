// The GGA uplink: network RTK casters want the rover's approximate position, so the forwarder
// watches the receiver's own GGA sentences and hands the latest plausible, fresh one to a send
// function at a fixed interval (the correction client sends it up the caster connection).
//
// The first failed send ends the forwarder; the correction stream goes on without GGA, and the
// statistics tell the user why. Not a position filter: a GGA only has to look like a real fix.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tervik/base/context.h"
#include "tervik/base/duration.h"
#include "tervik/base/error.h"
#include "tervik/base/signal.h"
#include "tervik/base/time.h"
#include "tervik/receiver/receiver.h"

namespace tervik::receiver {

struct GGAOptions {
  // Time between sends; 0 means 5 s.
  Duration Interval{0};
  // A GGA older than this is not sent; 0 means 15 s.
  Duration MaxAge{0};
  // Time limit of one send; 0 means 2 s.
  Duration SendTimeout{0};

  // "GGA durations must not be negative" when any duration is.
  Error Validate() const;
};

struct GGAStats {
  std::uint64_t Sent = 0;
  // Bytes of the successful sends, CR LF included.
  std::uint64_t BytesSent = 0;
  // 0 or 1: a failure ends the forwarder.
  std::uint64_t Failures = 0;
  // Send opportunities (every NMEA frame and every interval tick) without a valid fresh GGA.
  std::uint64_t Skipped = 0;
  // Frames the forwarder's subscription dropped, now.
  std::uint64_t SubscriptionDropped = 0;
  bool Running = false;
  // "GGA send failed, timed out or panicked" after a failure; empty otherwise.
  std::string LastError;
};

// Sends one GGA sentence (a private copy, ending in CR LF). Must give up when `ctx` ends: its
// deadline is the send time limit. A send that reports success after the deadline counts as failed.
using GGASendFunc = std::function<Error(const Context& ctx, std::vector<std::uint8_t> line)>;

class GGAForwarder {
 public:
  // Close().
  ~GGAForwarder();

  GGAForwarder(const GGAForwarder&) = delete;
  GGAForwarder& operator=(const GGAForwarder&) = delete;

  // A copy of the statistics.
  GGAStats Stats() const;

  // Raised when the forwarder's task has ended, for whatever reason.
  Signal Done() const;

  // Ends the forwarder and waits for its task. Idempotent. Must not be called from the send
  // function, which runs on that task.
  void Close();

 private:
  friend Result<std::unique_ptr<GGAForwarder>> StartGGAForwarder(Receiver& receiver,
                                                                 const Context& ctx,
                                                                 GGAOptions options,
                                                                 GGASendFunc send);
  GGAForwarder(GGAOptions options, GGASendFunc send, Subscription sub, Context ctx,
               CancelFunc cancel, std::function<bool()> releaseStopWatch);

  void run();
  // The latest-sentence bookkeeping for one frame.
  void take(const Frame& frame);
  // One send opportunity. Returns false when the forwarder must end.
  bool offer();
  // Calls send, containing whatever it throws.
  Error callSend(const Context& ctx);

  const GGAOptions options_;
  const GGASendFunc send_;
  Subscription sub_;
  const Context ctx_;
  const CancelFunc cancel_;
  const std::function<bool()> releaseStopWatch_;
  const Signal done_;

  mutable std::mutex mu_;
  GGAStats stats_{.Running = true, .LastError = {}};  // guarded by mu_; Stats adds the drops

  // Task state: only the task touches these.
  std::string latest_;  // empty: none
  Time latestAt_;
  std::optional<std::chrono::steady_clock::time_point> nextSend_;
  std::chrono::steady_clock::time_point nextTick_;

  std::jthread task_;  // last: joined before the members it uses go
};

// Starts forwarding the GGA sentences of `receiver` to `send` until `ctx` ends, the receiver
// stops, or a send fails. Errors, in this order: "nil GGA send callback", "GGA durations must
// not be negative", the context's error when it has ended, the receiver's when it is not running.
Result<std::unique_ptr<GGAForwarder>> StartGGAForwarder(Receiver& receiver, const Context& ctx,
                                                        GGAOptions options, GGASendFunc send);

namespace detail {

// Whether a trimmed GGA sentence holds a plausible fix: more than 14 fields, a "$??GGA" address,
// fix quality 1 to 8, hemispheres N/S and E/W, and latitude ddmm.m / longitude dddmm.m with
// minutes below 60 and at most 90 / 180 degrees.
bool ValidGGAPosition(std::string_view sentence);

}  // namespace detail
}  // namespace tervik::receiver
