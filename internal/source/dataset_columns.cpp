/*
 * Builds and reads the compact signal series and event lists of a dataset. A loader wraps a shared
 * table of frame times in a builder, appends rows in file order, then calls Finish once to move
 * out the immutable store. Readers rebuild whole records on demand from the 12-byte packed
 * entries. A signal row whose values fit the packed ranges becomes a packed entry plus label runs;
 * any other row is kept whole in wide_ and flagged kWide, so operator[] returns it unchanged.
 * Events share one copy of each distinct protocol, message and rejected kind.
 */
#include "internal/source/dataset_columns.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace korvex::source {
namespace {

// Bits of packed::flags; kWide marks a record whose row is kept whole in wide_.
constexpr std::uint8_t kValid = 1;
constexpr std::uint8_t kSkyValid = 2;
constexpr std::uint8_t kUsed = 4;
constexpr std::uint8_t kWide = 8;

// How far back a row's update time is looked for among the frame times.
constexpr std::uint32_t kUpdateSearch = 256;

// Rounds to whole nanoseconds so frame times and Time values compare exactly: 1.5 s gives
// 1,500,000,000.
std::int64_t nanos(double seconds) { return std::llround(seconds * 1e9); }

// The frame time `ns` of the time a row was updated, the same as or before `time`.
std::optional<std::uint32_t> updatedBack(const FrameTimes& times, std::uint32_t time,
                                         std::int64_t ns) {
  // Walks back from frame `time`, at most kUpdateSearch frames and never below index 0. For time
  // 10 and an update at frame 7's time it returns 3. An older update, or one matching no frame
  // time, gives nullopt and the row goes wide.
  for (std::uint32_t back = 0; back <= time && back < kUpdateSearch; ++back) {
    if (nanos(times[time - back]) == ns) return back;
  }
  return std::nullopt;
}

// Whether the row has the texts and signal details of the key's first row.
bool sameKey(const Signal& key, const Signal& row) {
  return row.Source == key.Source && row.System == key.System && row.Satellite == key.Satellite &&
         row.ID == key.ID && row.SignalID == key.SignalID && row.Code == key.Code &&
         row.Band == key.Band;
}

}  // namespace

// ---- SignalSeries ----

SignalSeries SignalSeries::FromRecords(std::span<const SignalRecord> records) {
  auto times = std::make_shared<FrameTimes>();
  std::vector<std::uint32_t> index;
  index.reserve(records.size());
  for (const SignalRecord& r : records) {
    // Consecutive records with equal Elapsed share one frame time, so the index grows only when
    // the time changes.
    if (times->empty() || times->back() != r.Elapsed) times->push_back(r.Elapsed);
    index.push_back(static_cast<std::uint32_t>(times->size() - 1));
  }
  signalSeriesBuilder builder(times);
  for (std::size_t i = 0; i < records.size(); ++i) builder.Append(index[i], records[i].Signal);
  return std::move(builder).Finish();
}

const Signal* SignalSeries::wideRow(std::size_t i) const {
  // No end check: only records flagged kWide are looked up, and Append pushes wide_ in record
  // order, so an entry for i exists and the search finds it.
  auto it = std::lower_bound(wide_.begin(), wide_.end(), i,
                             [](const auto& w, std::size_t v) { return w.first < v; });
  return &it->second;
}

const std::string& SignalSeries::label(std::size_t i) const {
  // Takes the last run starting at or before i; the first run starts at 0, so std::prev is valid.
  // With labels A,A,B,A the runs are (0,0),(2,1),(3,0), and i=1 picks (0,0), giving A.
  auto it = std::upper_bound(labelRuns_.begin(), labelRuns_.end(), i,
                             [](std::size_t v, const auto& run) { return v < run.first; });
  return labels_[std::prev(it)->second];
}

SignalObservation SignalSeries::Observation(std::size_t i) const {
  const packed& p = packed_[i];
  const double elapsed = (*times_)[p.time];
  if ((p.flags & kWide) != 0) {
    const Signal& s = *wideRow(i);
    return {elapsed, s.CNR, s.Valid, s.Elevation, s.Azimuth, s.SkyValid, s.Used};
  }
  // C/N0 is stored in sixteenths: 680 reads back as 42.5 dB-Hz.
  return {elapsed,
          p.cnr / 16.0,
          (p.flags & kValid) != 0,
          p.elevation,
          p.azimuth,
          (p.flags & kSkyValid) != 0,
          (p.flags & kUsed) != 0};
}

SignalRecord SignalSeries::operator[](std::size_t i) const {
  const packed& p = packed_[i];
  SignalRecord r;
  r.Elapsed = (*times_)[p.time];
  if ((p.flags & kWide) != 0) {
    r.Signal = *wideRow(i);
    return r;
  }
  Signal& s = r.Signal;
  // Packed rows carry the key's texts, since Append packs only rows that match the key.
  s = key_;
  s.Label = label(i);
  s.CNR = p.cnr / 16.0;
  s.Valid = (p.flags & kValid) != 0;
  // The update time is rebuilt from the frame updatedBack steps earlier. It is exact because
  // Append packs a row only when its Updated matched that frame's rounded nanoseconds.
  s.Updated = tervik::Time::FromUnixNano(nanos((*times_)[p.time - p.updatedBack]));
  s.Elevation = p.elevation;
  s.Azimuth = p.azimuth;
  s.SkyValid = (p.flags & kSkyValid) != 0;
  s.Used = (p.flags & kUsed) != 0;
  // Append packs a used row only when UsageUpdated equals Updated, and an unused row only when it
  // is zero, so both cases are restored.
  if (s.Used) s.UsageUpdated = s.Updated;
  return r;
}

std::size_t SignalSeries::MemoryBytes() const {
  // Counts capacities, not sizes; the strings' heap bytes and the shared frame times are left out.
  std::size_t bytes = sizeof(*this) + packed_.capacity() * sizeof(packed) +
                      labelRuns_.capacity() * sizeof(labelRuns_[0]) +
                      labels_.capacity() * sizeof(std::string) +
                      wide_.capacity() * sizeof(wide_[0]);
  return bytes;
}

signalSeriesBuilder::signalSeriesBuilder(std::shared_ptr<const FrameTimes> times) {
  series_.times_ = std::move(times);
}

void signalSeriesBuilder::Append(std::uint32_t time, const Signal& row) {
  SignalSeries& s = series_;
  const auto index = static_cast<std::uint32_t>(s.packed_.size());
  // The first row fixes the key and opens the first label run at record 0.
  if (index == 0) {
    s.key_.Source = row.Source;
    s.key_.System = row.System;
    s.key_.Satellite = row.Satellite;
    s.key_.ID = row.ID;
    s.key_.SignalID = row.SignalID;
    s.key_.Code = row.Code;
    s.key_.Band = row.Band;
    s.labels_.push_back(row.Label);
    s.labelRuns_.emplace_back(0, 0);
    labelIndex_ = 0;
  } else if (row.Label != s.labels_[labelIndex_]) {
    auto it = std::find(s.labels_.begin(), s.labels_.end(), row.Label);
    labelIndex_ = static_cast<std::size_t>(it - s.labels_.begin());
    if (it == s.labels_.end()) s.labels_.push_back(row.Label);
    s.labelRuns_.emplace_back(index, static_cast<std::uint32_t>(labelIndex_));
  }

  SignalSeries::packed p{.time = time, .cnr = 0, .azimuth = 0, .updatedBack = 0, .elevation = 0,
                         .flags = 0};
  if (row.Valid) p.flags |= kValid;
  if (row.SkyValid) p.flags |= kSkyValid;
  if (row.Used) p.flags |= kUsed;
  // C/N0 must be a whole number of sixteenths within 0..65535: 42.5 gives 680 and packs, 42.3
  // gives 676.8 and goes wide. signbit rejects -0.0, which would read back as +0.
  const double cnr16 = row.CNR * 16;
  std::optional<std::uint32_t> back = updatedBack(*s.times_, time, row.Updated.UnixNano());
  // If any check fails, the row is stored whole: a Frozen row, a text differing from the key, an
  // update time that is zero or not found in the search, or a usage time that does not match Used.
  const bool fits =
      !row.Frozen && sameKey(s.key_, row) && cnr16 >= 0 && cnr16 <= 65535 &&
      cnr16 == std::floor(cnr16) && !std::signbit(row.CNR) && row.Elevation >= INT8_MIN &&
      row.Elevation <= INT8_MAX && row.Azimuth >= INT16_MIN && row.Azimuth <= INT16_MAX &&
      back.has_value() && *back <= UINT16_MAX && !row.Updated.IsZero() &&
      (row.Used ? row.UsageUpdated == row.Updated : row.UsageUpdated.IsZero());
  if (fits) {
    p.cnr = static_cast<std::uint16_t>(cnr16);
    p.elevation = static_cast<std::int8_t>(row.Elevation);
    p.azimuth = static_cast<std::int16_t>(row.Azimuth);
    p.updatedBack = static_cast<std::uint16_t>(*back);
  } else {
    p.flags |= kWide;
    s.wide_.emplace_back(index, row);
  }
  // Every record gets a packed entry, wide or not, so record indexes stay aligned with the keys of
  // wide_.
  s.packed_.push_back(p);
}

bool signalSeriesBuilder::HasKeyOf(const Signal& row) const {
  return !series_.packed_.empty() && sameKey(series_.key_, row);
}

void signalSeriesBuilder::AppendObservation(std::uint32_t time, double cnr, bool valid) {
  SignalSeries& s = series_;
  const double cnr16 = cnr * 16;
  // Fast path for unlabelled rows; it stores no sky position or usage. Otherwise it builds the
  // key's row at this frame time and passes it to Append.
  if (s.labels_[labelIndex_].empty() && cnr16 >= 0 && cnr16 <= 65535 &&
      cnr16 == std::floor(cnr16) && !std::signbit(cnr)) {
    s.packed_.push_back(SignalSeries::packed{.time = time,
                                             .cnr = static_cast<std::uint16_t>(cnr16),
                                             .azimuth = 0,
                                             .updatedBack = 0,
                                             .elevation = 0,
                                             .flags = valid ? kValid : std::uint8_t{0}});
    return;
  }
  Signal row = s.key_;
  row.CNR = cnr;
  row.Valid = valid;
  row.Updated = tervik::Time::FromUnixNano(nanos((*s.times_)[time]));
  Append(time, row);
}

SignalSeries signalSeriesBuilder::Finish() && {
  // packed_ is not shrunk and keeps the capacity reserved by the loader.
  series_.labels_.shrink_to_fit();
  series_.labelRuns_.shrink_to_fit();
  series_.wide_.shrink_to_fit();
  return std::move(series_);
}

// ---- EventList ----

StreamEvent EventList::operator[](std::size_t i) const {
  const packed& p = packed_[i];
  const kind& k = kinds_[p.kind];
  return StreamEvent{(*times_)[p.time], k.protocol, k.message, p.bytes, k.rejected};
}

std::size_t EventList::Index(double t) const {
  // The binary search relies on events being appended in non-decreasing time.
  auto it = std::lower_bound(packed_.begin(), packed_.end(), t, [&](const packed& p, double v) {
    return (*times_)[p.time] < v;
  });
  return static_cast<std::size_t>(it - packed_.begin());
}

std::size_t EventList::MemoryBytes() const {
  return sizeof(*this) + packed_.capacity() * sizeof(packed) + kinds_.capacity() * sizeof(kind);
}

eventListBuilder::eventListBuilder(std::shared_ptr<const FrameTimes> times) {
  list_.times_ = std::move(times);
}

void eventListBuilder::Append(std::uint32_t time, std::string_view protocol,
                              std::string_view message, std::int64_t bytes, bool rejected) {
  // The key is protocol, NUL, message, then '1' or '0' for rejected, e.g. "NMEA\0GPGGA0"; the NUL
  // keeps ("AB","C") and ("A","BC") apart. The buffer is reused across calls.
  kindKey_.assign(protocol).append(1, '\0').append(message).append(1, rejected ? '1' : '0');
  auto it = kinds_.find(kindKey_);
  if (it == kinds_.end()) {
    it = kinds_.emplace(kindKey_, static_cast<std::uint32_t>(list_.kinds_.size())).first;
    list_.kinds_.push_back(
        EventList::kind{std::string(protocol), std::string(message), rejected});
  }
  // Byte counts are clamped to 0..UINT32_MAX to fit the packed field.
  list_.packed_.push_back(EventList::packed{
      time, it->second,
      static_cast<std::uint32_t>(std::clamp<std::int64_t>(bytes, 0, UINT32_MAX))});
}

}  // namespace korvex::source
