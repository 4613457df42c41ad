// The one place where the batch program and the GIS exports read a dataset's records: the
// selected positions of a result as a track, a source's records, and the frame events of a
// stream. Everything above this file works on these plain views, so a change in how a dataset
// stores its records touches only this file pair.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/analysis/statistics.h"
#include "internal/source/dataset.h"
#include "tervik/base/function_ref.h"
#include "tervik/base/time.h"

namespace korvex::analysis {

// One selected position of a result, in the geodetic form map formats want.
struct TrackPoint {
  double Elapsed = 0;  // seconds on the dataset's timeline
  tervik::Time UTC;    // zero when the record's date is unknown
  int Quality = 0;     // GGA-style fix quality
  double Lat = 0;      // degrees
  double Lon = 0;      // degrees
  double Height = 0;   // ellipsoidal metres
  // The first point of a continuous run: the first point, one after records that were not
  // selected, or one more than the result's gap spacing after the previous point.
  bool BreakBefore = false;
};

// The selected records of `result` in order, as track points.
std::vector<TrackPoint> TrackPoints(const Result& result);

// The records of one position source (empty for an unknown key).
std::span<const source::PositionRecord> SourceRecords(const source::Dataset& dataset,
                                                      const std::string& key);

// One frame (or rejected candidate) of a stream, as its event records it.
struct FrameEvent {
  double Elapsed = 0;
  std::string_view Protocol;  // "NMEA", "RTCM", "BXF", "POS", or a rejected protocol's number
  std::string_view Message;   // GPGGA, 1077, 0x01C2, Q=1
  std::int64_t Bytes = 0;
  bool Rejected = false;
};

// Calls `visit` for every frame event of `dataset` in file order.
void ForEachFrame(const source::Dataset& dataset,
                  tervik::FunctionRef<void(const FrameEvent&)> visit);

}  // namespace korvex::analysis
