// The stream splitter: cuts a receiver byte stream (live, recorded or a correction stream) into
// checksum-valid NMEA sentences, CRC-checked RTCM 3 messages and ALS binary frames.
//
// Bytes are examined as if they arrived one at a time: after every byte the candidate at the front
// of the pending bytes is decided (wait, emit or reject). A reject drops only its first byte, so a
// valid frame that starts inside damaged data is still found. Frames are emitted as soon as their
// last byte arrives; the result does not depend on how the stream is chunked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "tervik/base/function_ref.h"
#include "tervik/receiver/frame.h"

namespace tervik::receiver {

using EmitFunc = FunctionRef<void(Frame&&)>;

class Decoder {
 public:
  // Called once for every rejected NMEA, RTCM or ALS candidate, on the task that feeds.
  std::function<void(Protocol)> OnInvalidFrame;

  // Processes `data`, calling `emit` synchronously and in stream order for every valid frame
  // these bytes complete. Never fails. `emit` must not feed this decoder.
  void Feed(std::span<const std::uint8_t> data, EmitFunc emit);

  // Discards the pending bytes. The NMEA reject count is kept.
  void Reset();

  // Rejected NMEA candidates since the decoder was created.
  std::uint64_t NMEAErrors() const { return nmeaErrors_; }

  // Bytes received but not yet consumed (at most 65,543).
  std::size_t Pending() const { return pending_.size() - head_; }

 private:
  struct Cursor;
  void run(const std::uint8_t* base, std::size_t end, Cursor& at, EmitFunc emit);
  bool decideNMEA(const std::uint8_t* base, std::size_t end, Cursor& at, EmitFunc emit);
  bool decideRTCM(const std::uint8_t* base, std::size_t end, Cursor& at, EmitFunc emit);
  bool decideALS(const std::uint8_t* base, std::size_t end, Cursor& at, EmitFunc emit);
  // Emit the first n pending bytes / reject the head byte (Any: drop it without counting).
  // Both return false ("decided, go on") for the decision functions to pass up.
  bool emitHead(Cursor& at, Protocol protocol, std::uint16_t id, const std::uint8_t* base,
                std::size_t n, EmitFunc emit);
  bool dropHead(Cursor& at, Protocol protocol);
  Time now();

  // Pending bytes are pending_[head_, size): consumed bytes leave by moving head_, not by copying.
  std::vector<std::uint8_t> pending_;
  std::size_t head_ = 0;
  std::uint64_t nmeaErrors_ = 0;
  Time feedStart_;  // clock readings of the first frame emitted by the current Feed call
};

}  // namespace tervik::receiver
