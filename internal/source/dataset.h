// Whole-file datasets for offline analysis: a recorded receiver stream (NMEA, RTCM and ALS frames
// mixed) or an RTKLIB position solution file (.pos, LLH form) loaded into memory at once.
//
// A load produces either a complete, immutable Dataset or an error, never a partial result. A
// Dataset may be read from several threads; the analysis functions take it as their only input.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/model/point.h"
#include "internal/source/signals.h"
#include "tervik/base/context.h"
#include "tervik/base/error.h"
#include "tervik/base/time.h"

namespace korvex::source {

struct DatasetOptions {
  // Height type the user confirmed for a .pos file; must be "ellipsoidal" to load one.
  std::string POSHeight;
  // UTC date placing the positions of sources that never report a date; zero = none.
  tervik::Time StartDate;
  // Limit on positions + events + signal rows together; 0 or negative means 5,000,000.
  std::int64_t MaxRecords = 0;
};

// The record limit a load applies.
std::int64_t RecordLimit(const DatasetOptions& options);

struct PositionRecord {
  std::string Source;  // "NMEA / " + talker, or "RTKLIB LLH"
  double Elapsed = 0;  // seconds on the stream's timeline, or since the first .pos record
  tervik::Time UTC;    // absolute UTC when known
  tervik::Time Epoch;  // .pos: the record's own time stamp (UTC or GPST); zero for streams
  // Seconds on the source's continuous UTC clock (streams) or whole seconds of day (.pos).
  double TimeOfDay = 0;
  // Valid records: T = Elapsed, E = N = U = 0, the quality and the geodetic position; consumers
  // project it around their own origin with Display.
  model::Point Point;
  bool Valid = false;
  int Quality = 0;             // GGA-style fix quality
  int SolutionCode = 0;        // .pos: RTKLIB Q
  int SolutionSatellites = 0;  // .pos: number of satellites
};

struct SignalRecord {
  double Elapsed = 0;
  source::Signal Signal;
};

struct StreamEvent {
  double Elapsed = 0;
  std::string Protocol;  // "NMEA", "RTCM", "BXF", "POS", or the decoder's protocol number
  std::string Message;   // GPGGA, 1077, 0x01C2, Q=1, "Rejected frame candidate"
  std::int64_t Bytes = 0;
  bool Rejected = false;
};

struct Dataset {
  DatasetOptions LoadOptions;
  std::string Path;    // absolute
  std::string SHA256;  // lower-case hex digest of the file's bytes
  std::int64_t Bytes = 0;
  double Duration = 0;  // seconds: stream timeline, or last minus first .pos time stamp
  // Streams: the key of the time source driving the timeline ("NMEA:GN", "RTCM:0:GPS"), empty when
  // no frame carried a usable time; .pos: "UTC" or "GPST".
  std::string TimeDomain;
  std::array<std::string, 3> POSReferenceLLH;  // .pos header "ref pos", as written
  std::map<std::string, std::vector<PositionRecord>> Positions;
  std::map<std::string, std::vector<SignalRecord>> Signals;
  std::vector<StreamEvent> Events;  // file order, non-decreasing Elapsed
  std::vector<std::string> Warnings;

  // The position source keys, sorted.
  std::vector<std::string> Sources() const;
  // The signal keys, sorted.
  std::vector<std::string> SignalKeys() const;
  // The index of the first event at or after `t` seconds; Events.size() when there is none.
  std::size_t EventIndex(double t) const;
};

// Loads the whole file at `path`: a .pos file (by its extension, any case) or a receiver stream.
// The context is checked after every 64 KiB read; cancelling returns its error. Anything but a
// regular file fails with "select a regular file" (it is never opened in a way that could block
// or have side effects).
// `progress`, when set, hears the bytes read so far of the file's size after every block.
using LoadProgress = std::function<void(std::int64_t bytesRead, std::int64_t bytesTotal)>;
tervik::Result<Dataset> LoadDataset(const tervik::Context& ctx, const std::string& path,
                                    const DatasetOptions& options, const LoadProgress& progress = {});

namespace detail {

// Whether `path`'s file name (after the last slash or backslash) ends in ".pos", any case.
bool isPOSPath(std::string_view path);

// The text of the RTKLIB quality flag Q as a GGA-style fix quality.
int posQuality(int q);

}  // namespace detail

}  // namespace korvex::source
