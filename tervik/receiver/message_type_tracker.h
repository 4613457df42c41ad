// Per-type message statistics of a frame stream: how many frames of each FrameType arrived and
// when the latest did. The live session feeds every frame in; the message inventory reads
// snapshots.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "tervik/base/time.h"
#include "tervik/receiver/frame.h"

namespace tervik::receiver {

// One type's count. The embedded FrameType gives the identity and the display label (String()).
struct MessageTypeInfo : FrameType {
  std::uint64_t Count = 0;
  // The latest frame Timestamp seen for this type.
  Time LastSeen;

  friend bool operator==(const MessageTypeInfo&, const MessageTypeInfo&) = default;
};

// Counts frames by type. Safe to use from several tasks.
class MessageTypeTracker {
 public:
  // Counts `frame` under its type (IdentifyFrame) and moves the type's LastSeen forward to the
  // frame's Timestamp; an older Timestamp leaves LastSeen as it is.
  void Update(const Frame& frame);

  // Copies of all types seen, by Protocol, then ID, then Name (byte-wise), ascending. So NMEA
  // comes before RTCM before ALS, and within a protocol the types without a unified identifier
  // (ID 0 or an RTCM message number) come before the known ones.
  std::vector<MessageTypeInfo> Snapshot() const;

 private:
  mutable std::mutex mu_;
  std::map<FrameType, MessageTypeInfo> types_;  // guarded by mu_
};

}  // namespace tervik::receiver
