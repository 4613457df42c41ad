// Fuzz entry: any byte stream through the frame decoder, whole and in small pieces.
//
// The decoder promises that its frames do not depend on how the stream is cut, that it keeps at
// most 65,543 bytes pending, and that every frame is a complete one of its protocol; a run that
// shows otherwise aborts.
#pragma once

#include <algorithm>
#include <vector>

#include "fuzz/support.h"
#include "tervik/receiver/decoder.h"
#include "tervik/receiver/frame.h"

namespace korvex::fuzz {

struct DecodedFrames {
  std::vector<tervik::receiver::Frame> frames;
  std::uint64_t invalid = 0;
  std::uint64_t nmeaErrors = 0;
  std::size_t pending = 0;
};

// Runs `data` through a new decoder, whole (`chunked` false) or in ChunkSizes pieces.
inline DecodedFrames DecodeFrames(Bytes data, bool chunked) {
  using namespace tervik::receiver;
  DecodedFrames out;
  Decoder decoder;
  decoder.OnInvalidFrame = [&out](Protocol) { ++out.invalid; };
  auto emit = [&out](Frame&& frame) { out.frames.push_back(std::move(frame)); };
  if (!chunked) {
    decoder.Feed(data, emit);
  } else {
    ChunkSizes sizes(static_cast<std::uint32_t>(data.size()));
    while (!data.empty()) {
      std::size_t n = std::min(sizes.Next(), data.size());
      decoder.Feed(data.first(n), emit);
      Require(decoder.Pending() <= 65543, "decoder keeps more than 65,543 bytes pending");
      data = data.subspan(n);
    }
  }
  out.nmeaErrors = decoder.NMEAErrors();
  out.pending = decoder.Pending();
  return out;
}

inline void FrameDecoderEntry(Bytes data, ErrorList errors = nullptr) {
  using namespace tervik::receiver;
  DecodedFrames whole = DecodeFrames(data, false);
  DecodedFrames pieces = DecodeFrames(data, true);
  Require(whole.pending <= 65543, "decoder keeps more than 65,543 bytes pending");
  Require(whole.frames.size() == pieces.frames.size(), "frame count depends on chunking");
  Require(whole.invalid == pieces.invalid, "rejected candidates depend on chunking");
  Require(whole.nmeaErrors == pieces.nmeaErrors, "NMEA error count depends on chunking");
  Require(whole.pending == pieces.pending, "pending bytes depend on chunking");
  for (std::size_t i = 0; i < whole.frames.size(); ++i) {
    const Frame& a = whole.frames[i];
    const Frame& b = pieces.frames[i];
    Require(a.Protocol == b.Protocol && a.ID == b.ID && a.Data == b.Data && a.NMEAErrors == b.NMEAErrors,
            "frame contents depend on chunking");
    Require(!a.Data.empty(), "empty frame");
    switch (a.Protocol) {
      case Protocol::NMEA: Require(a.Data.front() == '$' && a.Data.back() == '\n', "NMEA frame not $...LF"); break;
      case Protocol::RTCM: Require(a.Data.front() == 0xD3 && a.Data.size() >= 6, "RTCM frame too short"); break;
      case Protocol::ALS: Require(a.Data.front() == 0xF1 && a.Data.size() >= 8, "ALS frame too short"); break;
      default: Require(false, "frame without a protocol");
    }
    FrameType type = IdentifyFrame(a);
    (void)type.String();
  }
  if (errors != nullptr) {
    errors->push_back(std::to_string(whole.frames.size()) + " frames, " + std::to_string(whole.invalid) +
                      " rejected");
  }
}

}  // namespace korvex::fuzz
