// The state of the session's correction stream, as the window shows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tervik/receiver/gga_forwarder.h"

namespace korvex::source {

struct CorrectionStatus {
  tervik::receiver::GGAStats GGA;  // of the stream's GGA forwarder (live in snapshots)
  bool GGAEnabled = false;         // SendGGA of the running configuration
  bool Active = false;             // a correction task is running
  // "Connecting / waiting for data", "Forwarding", "Stopping", "Stopped", "Source closed", or
  // the text of the error that ended the stream.
  std::string State;
  std::uint64_t BytesRead = 0;     // handed to the session by the client
  std::uint64_t BytesWritten = 0;  // written to the receiver
  std::uint64_t RTCM = 0;          // RTCM frames seen in the written bytes
};

// What CorrectionSnapshot hands out.
struct CorrectionData {
  CorrectionStatus Status;
  std::vector<std::string> Log;  // the correction log, oldest first
};

}  // namespace korvex::source
