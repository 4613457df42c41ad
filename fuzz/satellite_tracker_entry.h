// Fuzz entry: frames cut from the input by the frame decoder, fed in order to a satellite tracker.
//
// The first input byte sets the tracker up: bit 0 chooses NMEA or RTCM, bit 1 a station filter
// (station 0, the one the real captures mostly carry), bits 2-7 the time step between frames in
// 100 ms, so published sets both live and expire. Every frame gets its time on that synthetic
// clock; a snapshot follows every frame, and an invalidation every rejected NMEA candidate.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "fuzz/support.h"
#include "tervik/receiver/decoder.h"
#include "tervik/receiver/satellite_tracker.h"

namespace korvex::fuzz {

inline void SatelliteTrackerEntry(Bytes data, ErrorList errors = nullptr) {
  using namespace tervik::receiver;
  const std::uint8_t setup = TakeByte(data);
  SatelliteOptions opts;
  opts.Source = (setup & 1) != 0 ? Protocol::RTCM : Protocol::NMEA;
  if ((setup & 2) != 0) opts.StationID = 0;
  const auto step = std::chrono::milliseconds(100) * (setup >> 2);

  auto created = SatelliteTracker::New(opts);
  Require(created.has_value(), "tracker options refused");
  SatelliteTracker& tracker = **created;

  // The stream in order: frames, and nothing where an NMEA candidate was rejected.
  std::vector<std::optional<Frame>> stream;
  Decoder decoder;
  decoder.OnInvalidFrame = [&](Protocol p) {
    if (p == Protocol::NMEA) stream.emplace_back();
  };
  decoder.Feed(data, [&](Frame&& frame) { stream.emplace_back(std::move(frame)); });

  tervik::Time clock = tervik::Time::Date(2024, 8, 18, 21, 14, 25, 0);
  for (std::optional<Frame>& item : stream) {
    if (!item) {
      tracker.InvalidateNMEA();
      continue;
    }
    Frame& frame = *item;
    clock = clock.Add(step);
    frame.Timestamp = clock;
    Note(errors, tracker.Update(frame));
    SatelliteSnapshot snap = tracker.Snapshot(clock);
    Require(snap.InViewCount == static_cast<int>(snap.InView.size()), "in-view count");
    Require(snap.UsedCount == static_cast<int>(snap.Used.size()), "used count");
    for (const Satellite& sat : snap.InView) Require(!sat.Key.empty(), "satellite without a key");
  }
  (void)tracker.Snapshot(clock.Add(std::chrono::seconds(10)));
  tracker.Reset();
}

}  // namespace korvex::fuzz
