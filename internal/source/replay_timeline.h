// The timeline of a recorded stream, which paces replays and places dataset records: the time
// stamps inside the stream (NMEA time of day, RTCM MSM epochs) turned into steps of data time
// between frames. Only the first timed source of a file
// drives the pace; others are carried along without waits.
#pragma once

#include <optional>
#include <string>

#include "tervik/base/duration.h"
#include "tervik/protocol/rtcm/msm.h"
#include "tervik/receiver/frame.h"

namespace korvex::source {

// A frame's time stamp: which source it belongs to, its value in seconds, and the period after
// which the value rolls over (a day for NMEA, a week for RTCM).
struct replayTimestamp {
  std::string key;  // "NMEA:GP", "RTCM:0:GPS"
  double seconds = 0;
  double period = 0;
};

// The time stamp of GGA, GNS, GST, RMC and ZDA sentences and of MSM4-MSM7 messages; none for
// anything else. `msm`, when given, is the RTCM frame's MSM already parsed by the caller.
std::optional<replayTimestamp> frameTimestamp(const tervik::receiver::Frame& frame,
                                              const tervik::rtcm::MSMMessage* msm = nullptr);

class replayTimeline {
 public:
  // Data time from the previous frame of the driving source to `frame`: zero for untimed frames,
  // frames of other sources and steps backwards; a step back by more than half a period counts
  // as a rollover.
  tervik::Duration advance(const tervik::receiver::Frame& frame) {
    return advance(frameTimestamp(frame));
  }
  tervik::Duration advance(const std::optional<replayTimestamp>& stamp);

  // The driving source's key ("NMEA:GN", "RTCM:0:GPS"); empty until the first timed frame.
  const std::string& Key() const { return key_; }

 private:
  std::string key_;
  double previous_ = 0;
};

}  // namespace korvex::source
