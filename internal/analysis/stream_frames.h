// The frames of a recording on its own timeline, without the rest of a dataset: what the scan and
// the rate table need, read in one pass with no positions or signals decoded, so that a folder of
// recordings is surveyed quickly. The frame types and times are those the dataset's events give
// for the same file (the same decoder and the same timeline).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "internal/source/dataset.h"
#include "tervik/base/context.h"
#include "tervik/base/error.h"

namespace korvex::analysis {

struct StreamFrames {
  std::string Path;  // absolute
  std::string SHA256;
  std::int64_t Bytes = 0;
  double Duration = 0;     // seconds of the timeline
  std::string TimeDomain;  // the time source driving the timeline, as a dataset names it
  // The frame types met, in order of first appearance: protocol ("NMEA", "RTCM", "BXF", "POS",
  // or a rejected protocol's number) and message (GPGGA, 1077, 0x01C2, Q=1).
  std::vector<std::pair<std::string, std::string>> Types;
  struct Frame {
    double Elapsed = 0;
    std::uint32_t Type = 0;  // index into Types
    std::int64_t Bytes = 0;
    bool Rejected = false;  // a rejected frame candidate
  };
  std::vector<Frame> Frames;  // file order
};

// Reads the frames of the recording at `path`; an RTKLIB .pos file is loaded as a dataset (with
// `options`) and its events taken. Errors: those of opening the file (only regular files are
// opened) and "no GNSS frames found"; a cancelled context returns its error.
tervik::Result<StreamFrames> ReadStreamFrames(const tervik::Context& ctx, const std::string& path,
                                              const source::DatasetOptions& options);

// The frames of a loaded dataset's events.
StreamFrames FramesOf(const source::Dataset& dataset);

}  // namespace korvex::analysis
