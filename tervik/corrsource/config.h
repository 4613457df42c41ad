// What the correction client is asked to do and what it reports: the source settings, the byte
// counters, and the sink the stream is handed to (the receiver, through the correction session).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tervik/base/context.h"
#include "tervik/base/duration.h"
#include "tervik/base/error.h"
#include "tervik/receiver/gga_forwarder.h"

namespace tervik::corrsource {

struct Config {
  // "ntripcli://host[:port]/MOUNT" (port 2101 when absent) or "tcpcli://host:port". Never carries
  // credentials.
  std::string URI;
  // NTRIP Basic authentication; both empty: none. The password is sent to the caster and nowhere
  // else: no error text, log line or file ever holds it.
  std::string Username;
  std::string Password;
  // Wrap the connection in TLS (NTRIP only).
  bool TLS = false;
  // Connect, TLS handshake, request/headers and per-read limit; 0 means 30 s.
  Duration Timeout{0};
  // Limit of each hand-over to the sink; 0 means 5 s.
  Duration WriteTimeout{0};
  // When present, the receiver's GGA sentences go up the connection.
  std::optional<receiver::GGAOptions> GGA;
};

struct Stats {
  // From the source, after TLS and after HTTP body decoding.
  std::uint64_t BytesRead = 0;
  // Accepted by the sink.
  std::uint64_t BytesWritten = 0;
  // RTCM frames handed over one by one when filtering; Forward hands over raw chunks, so 0.
  std::uint64_t FramesWritten = 0;
  // Of the GGA forwarder, when one ran.
  receiver::GGAStats GGA;
};

// Where Forward hands the stream.
class RawSink {
 public:
  virtual ~RawSink() = default;
  // Takes one chunk; `ctx` carries the hand-over's time limit. An error ends the stream.
  virtual Error Write(const Context& ctx, std::span<const std::uint8_t> data) = 0;
};

// A sink in front of a receiver, which can also feed that receiver's GGA to the source. Forward
// needs one when Config::GGA is set.
class GGASink : public RawSink {
 public:
  virtual Result<std::shared_ptr<receiver::GGAForwarder>> StartGGAForwarder(
      const Context& ctx, receiver::GGAOptions options, receiver::GGASendFunc send) = 0;
};

inline constexpr std::string_view kDefaultNTRIPPort = "2101";
inline constexpr std::string_view kUserAgent = "NTRIP tervik/0.1";
// Status line plus headers of an HTTP answer.
inline constexpr std::size_t kMaxHeaderBytes = 32768;
inline constexpr std::size_t kReadBufferBytes = 4096;
// Reads returning neither bytes nor an error, in a row, before the source counts as stuck.
inline constexpr int kMaxEmptyReads = 100;
inline constexpr Duration kDefaultTimeout = std::chrono::seconds(30);
inline constexpr Duration kDefaultWriteTimeout = std::chrono::seconds(5);

// A source that keeps returning nothing: "multiple Read calls return no data or error".
extern const Error ErrNoProgress;

}  // namespace tervik::corrsource
