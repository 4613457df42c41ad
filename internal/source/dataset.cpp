#include "internal/source/dataset.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "internal/model/origin.h"
#include "internal/source/dataset_pos.h"
#include "internal/source/dataset_read.h"
#include "internal/source/frame_names.h"
#include "internal/source/replay_timeline.h"
#include "internal/source/message_log.h"
#include "internal/source/signals_store.h"
#include "internal/source/utc_clock.h"
#include "tervik/base/strings.h"
#include "tervik/protocol/nmea/gga.h"
#include "tervik/protocol/nmea/sentence.h"
#include "tervik/receiver/decoder.h"

namespace korvex::source {
namespace {

constexpr std::int64_t kDefaultRecordLimit = 5000000;
constexpr std::int64_t kNanosPerSecond = 1000000000;

using tervik::receiver::Frame;
using tervik::receiver::Protocol;

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Loads a recorded receiver stream frame by frame.
class streamLoader {
 public:
  streamLoader(const DatasetOptions& options, std::int64_t fileBytes)
      : limit_(RecordLimit(options)), fileBytes_(fileBytes) {
    decoder_.OnInvalidFrame = [this](Protocol protocol) { rejected(protocol); };
    // RTCM rows are kept as they come; NMEA rows wait for the inventory that labels them.
    store_.observe = [this](const Signal& row) {
      if (row.Source == "NMEA") {
        observed_.push_back(row);
      } else if (takeSlot()) {
        record(row);
      }
    };
  }

  std::int64_t ReadBytes() const { return readBytes_; }

  // Hashes and decodes one block; the load error, if one arose.
  tervik::Error Block(std::span<const std::uint8_t> block) {
    digest_.Add(block);
    readBytes_ += static_cast<std::int64_t>(block.size());
    decoder_.Feed(block, [this](Frame&& frame) { this->frame(std::move(frame)); });
    return err_;
  }

  tervik::Result<Dataset> Finish(Dataset dataset) {
    if (events_.Size() == 0) {
      return tervik::Fail(tervik::Error::New("no GNSS frames found"));
    }
    dataset.Duration = static_cast<double>(elapsedNs_) / 1e9;
    dataset.TimeDomain = timeline_.Key();
    dataset.SHA256 = digest_.Hex();
    times_->shrink_to_fit();
    dataset.Events = std::move(events_).Finish();
    for (auto& [key, series] : signals_) {
      dataset.Signals.emplace(key, std::move(series).Finish());
    }
    const tervik::Time& startDate = dataset.LoadOptions.StartDate;
    for (auto& [key, records] : positions_) {
      std::optional<std::int64_t> anchor = sources_[key].anchor;
      if (!anchor && !startDate.IsZero()) {
        tervik::CivilTime day = tervik::Civil(startDate, true);
        anchor = tervik::Time::Date(day.year, day.month, day.day, 0, 0, 0, 0).Unix();
      }
      if (!anchor) {
        dataset.Warnings.push_back(
            key +
            ": date unknown; relative timeline only. Supply a UTC start date for absolute "
            "alignment.");
        continue;
      }
      for (PositionRecord& r : records) {
        if (!r.Valid) continue;
        r.UTC = tervik::Time::FromUnixNano(*anchor * kNanosPerSecond +
                                           std::llround(r.TimeOfDay * 1e9));
      }
    }
    dataset.Positions = std::move(positions_);
    dataset.NameSources();
    if (dataset.Positions.size() > 1) {
      dataset.Warnings.push_back(
          "NMEA talkers are separate logical streams, not verified device identities. Mixed files "
          "cannot distinguish devices sharing one talker; use separate recordings for precision "
          "analysis.");
    }
    if (dataset.TimeDomain.empty()) {
      dataset.Warnings.push_back(
          "No usable epoch: frame order retained; time-based statistics unavailable.");
    }
    dataset.Warnings.push_back("The relative timeline follows " + dataset.TimeDomain +
                               ". Other clock domains are not converted; packet placement is "
                               "file order, not proven epoch alignment.");
    std::sort(dataset.Warnings.begin(), dataset.Warnings.end());
    return dataset;
  }

 private:
  struct sourceState {
    UTCClock clock;
    std::optional<std::int64_t> anchor;  // Unix seconds of 00:00 UTC of the clock's first day
  };

  double elapsed() const { return static_cast<double>(elapsedNs_) / 1e9; }

  // The index of the current frame time, added to the table when the timeline moved.
  std::uint32_t timeIndex() {
    const double at = elapsed();
    if (times_->empty() || times_->back() != at) {
      reserveProjected(*times_);
      times_->push_back(at);
    }
    return static_cast<std::uint32_t>(times_->size() - 1);
  }

  // One slot of the record limit; once the limit is reached the load error is set.
  bool takeSlot() {
    if (err_) return false;
    if (records_ + 1 > limit_) {
      err_ = tervik::Errorf(
          "offline dataset exceeds {} records; split the file or increase MaxRecords (no partial "
          "result)",
          limit_);
      return false;
    }
    ++records_;
    return true;
  }

  void rejected(Protocol protocol) {
    if (protocol == Protocol::NMEA) {
      store_.invalidate();
      store_.clearPending();
    }
    if (!takeSlot()) return;
    const std::uint32_t time = timeIndex();
    reserveProjected(events_);
    events_.Append(time, RejectedFrameProtocol(protocol), kRejectedFrameMessage, 0, true);
  }

  void frame(Frame&& frame) {
    if (err_) return;
    std::optional<tervik::rtcm::MSMMessage> msm;
    if (frame.Protocol == Protocol::RTCM && frame.Data.size() > 6) {
      auto parsed = tervik::rtcm::ParseMSMPayload(
          std::span<const std::uint8_t>(frame.Data.data() + 3, frame.Data.size() - 6));
      if (parsed) msm = std::move(*parsed);
    }
    const tervik::rtcm::MSMMessage* msmPtr = msm ? &*msm : nullptr;
    elapsedNs_ += timeline_.advance(frameTimestamp(frame, msmPtr)).count();
    const double at = elapsed();

    std::optional<std::string_view> type;
    if (frame.Protocol == Protocol::NMEA) {
      const std::string_view line = tervik::TrimSpace(
          std::string_view(reinterpret_cast<const char*>(frame.Data.data()), frame.Data.size()));
      type = tervik::nmea::CheckedType(line);
      if (type && type->size() == 5) nmea(line, *type, at);
    }
    const std::string_view protocol = FrameProtocolName(frame.Protocol);
    const std::string message = FrameMessageName(frame, type);
    if (!takeSlot()) return;
    const std::uint32_t time = timeIndex();
    reserveProjected(events_);
    events_.Append(time, protocol, message, static_cast<std::int64_t>(frame.Data.size()), false);

    frame.Timestamp = tervik::Time::FromUnixNano(elapsedNs_);
    frameTime_ = time;
    feedSignals(frame, msmPtr);
    recordSignals(frame.Timestamp);
  }

  // The signal store sees the frame as a session would: its trackers first, then GSV sentences
  // and RTCM observations.
  void feedSignals(const Frame& frame, const tervik::rtcm::MSMMessage* msm) {
    const bool nmea = frame.Protocol == Protocol::NMEA;
    std::string_view line;
    std::optional<std::string_view> type;
    if (nmea) {
      line = tervik::TrimSpace(
          std::string_view(reinterpret_cast<const char*>(frame.Data.data()), frame.Data.size()));
      type = tervik::nmea::CheckedType(line);
    }
    const bool gsv = type && type->size() == 5 && type->substr(2) == "GSV";
    // The store's trackers of RTCM satellites serve the live view only; an RTCM frame matters
    // to the dataset's NMEA inventory only when the decoder refused NMEA text before it.
    const bool nmeaErrorsChanged = frame.NMEAErrors != nmeaErrors_;
    nmeaErrors_ = frame.NMEAErrors;
    if (frame.Protocol == Protocol::RTCM && msm != nullptr && !nmeaErrorsChanged) {
      msmRows(*msm, frame.Timestamp);
      return;
    }
    if (!store_.update(frame)) {
      store_.clearPending();
      if (gsv) return;  // a refused GSV sentence is not shown
    }
    if (gsv) {
      store_.gsv(line, type->substr(0, 2), frame.Timestamp);
      return;
    }
    if (frame.Protocol != Protocol::RTCM || (msm == nullptr && frame.ID != 1004)) return;
    if (msm != nullptr) {
      msmRows(*msm, frame.Timestamp);
      return;
    }
    rtcmParser_.Feed(frame.Data, [&](tervik::rtcm::FeedResult&& fed) {
      if (!fed.complete || fed.err) return;
      const RTCMConsumer toSignals = [&](const RTCMValue& value) {
        store_.rtcm(*fed.message, value, frame.Timestamp);
      };
      rtcmInfo(*fed.message, std::span(&toSignals, 1));
    });
  }

  // The rows the store reported for the last frame, NMEA rows labelled and marked used from the
  // NMEA inventory at that moment.
  void recordSignals(const tervik::Time& now) {
    if (observed_.empty()) return;
    // Only an NMEA inventory labels NMEA rows, and the store's snapshot shows the NMEA inventory
    // exactly when it has satellites in view.
    std::optional<tervik::receiver::SatelliteSnapshot> inventory;
    for (Signal& row : observed_) {
      if (row.Source == "NMEA") {
        if (!inventory) inventory = store_.nmeaInventory(now);
        if (inventory->InViewAvailable) {
          if (const auto* sat = MatchSatellite(row, inventory->InView)) {
            row.Label = InventoryLabel(*sat);
            if (MatchSatellite(row, inventory->Used) != nullptr) {
              row.Used = true;
              row.UsageUpdated = row.Updated;
            }
          }
        }
      }
      if (!takeSlot()) break;
      record(row);
    }
    observed_.clear();
  }

  // The rows the signal store reports for an MSM of the light parse, one per cell, recorded
  // without the store: it would also keep them for the live view, which a dataset never shows.
  // A series whose key texts are known from its first row takes later cells directly.
  void msmRows(const tervik::rtcm::MSMMessage& msm, const tervik::Time& now) {
    const std::string_view system =
        msm.Constellation == "NavIC" ? std::string_view("IRNSS") : std::string_view(msm.Constellation);
    for (const tervik::rtcm::MSMCell& cell : msm.Cells) {
      const bool valid = cell.Valid && cell.CNR > 0 && cell.CNR <= 99;
      const std::uint64_t id = (std::uint64_t{msm.StationID} << 24) |
                               (std::uint64_t{msm.GNSSID} << 16) |
                               (std::uint64_t{cell.SatelliteID} << 8) | cell.SignalID;
      if (auto it = msmSeries_.find(id); it != msmSeries_.end()) {
        if (!takeSlot()) return;
        reserveProjected(*it->second);
        it->second->AppendObservation(frameTime_, cell.CNR, valid);
        continue;
      }
      Signal row{.Source = StationLabel(msm.StationID),
                 .System = std::string(system),
                 .Satellite = PaddedNumber("", cell.SatelliteID),
                 .ID = "MSM " + std::to_string(cell.SignalID),
                 .SignalID = cell.SignalID,
                 .Code = cell.Code,
                 .Band = cell.Band,
                 .CNR = cell.CNR,
                 .Valid = valid,
                 .Updated = now};
      if (!takeSlot()) return;
      signalSeriesBuilder& series = record(row);
      if (series.HasKeyOf(row)) msmSeries_.emplace(id, &series);
    }
  }

  // Appends a row observed at the current frame to its signal key's series.
  signalSeriesBuilder& record(const Signal& row) {
    key_.clear();
    key_.append(row.Source).append(" / ").append(row.System).append(" / ");
    key_.append(row.Satellite).append(" / ").append(row.ID);
    auto it = signals_.find(key_);
    if (it == signals_.end()) it = signals_.emplace(key_, signalSeriesBuilder(times_)).first;
    reserveProjected(it->second);
    it->second.Append(frameTime_, row);
    return it->second;
  }

  // Grows a full record list to what the whole file will likely give, judged by the share of the
  // file read so far: a list then moves once or twice instead of at every doubling, and the
  // memory a load needs stays close to what it keeps. Never beyond what the record limit still
  // allows.
  template <typename List>
  void reserveProjected(List& records) const {
    const std::size_t size = sizeOf(records);
    if (size < capacityOf(records) || size < 1024 || readBytes_ <= 0) return;
    const double share = static_cast<double>(readBytes_) / static_cast<double>(fileBytes_);
    auto projected = static_cast<std::size_t>(static_cast<double>(size) / share * 1.05);
    const std::size_t most = size + static_cast<std::size_t>(limit_ - records_) + 1;
    projected = std::min(std::max(projected, size + size / 2), most);
    if (projected > size) reserve(records, projected);
  }
  template <typename T>
  static std::size_t sizeOf(const std::vector<T>& v) { return v.size(); }
  template <typename T>
  static std::size_t capacityOf(const std::vector<T>& v) { return v.capacity(); }
  template <typename T>
  static void reserve(std::vector<T>& v, std::size_t n) { v.reserve(n); }
  template <typename B>
  static std::size_t sizeOf(const B& b) { return b.Size(); }
  template <typename B>
  static std::size_t capacityOf(const B& b) { return b.Capacity(); }
  template <typename B>
  static void reserve(B& b, std::size_t n) { b.Reserve(n); }

  void nmea(std::string_view line, std::string_view type, double at) {
    std::string key = fmt::format("NMEA / {}", type.substr(0, 2));
    if (endsWith(type, "RMC") || endsWith(type, "ZDA")) {
      auto parsed = tervik::nmea::Checked(line);
      tervik::Time date = ReceiverDate(parsed.sentence);
      const auto& f = parsed.sentence.Fields;
      if (!date.IsZero() && !f.empty() && f[0].size() > 5) {
        sourceState& state = sources_[key];
        if (auto t = state.clock.Next(f[0])) {
          state.anchor = date.Unix() - static_cast<std::int64_t>(std::floor(*t / 86400)) * 86400;
        }
      }
      return;
    }
    if (!endsWith(type, "GGA") || !takeSlot()) return;
    PositionRecord record;
    record.Elapsed = at;
    if (auto gga = tervik::nmea::ParseGGA(line)) {
      sourceState& state = sources_[key];
      record.Quality = gga->Quality;
      std::optional<double> t = state.clock.Next(gga->Time);
      record.TimeOfDay = t.value_or(0);
      auto position = tervik::nmea::Position(line);
      if (position && t) {
        double h = position->Altitude + position->GeoidSep;
        record.Valid = true;
        record.Position = GeodeticOf(position->Latitude, position->Longitude, h);
      }
    }
    positions_[key].push_back(std::move(record));
  }

  std::int64_t limit_;
  std::int64_t fileBytes_;
  std::int64_t readBytes_ = 0;
  std::int64_t records_ = 0;
  tervik::Error err_;
  tervik::receiver::Decoder decoder_;
  replayTimeline timeline_;
  signalStore store_;
  std::vector<Signal> observed_;  // rows the store reported for the current frame
  tervik::rtcm::Parser rtcmParser_;
  detail::sha256 digest_;
  std::int64_t elapsedNs_ = 0;
  std::map<std::string, sourceState> sources_;
  std::map<std::string, std::vector<PositionRecord>> positions_;
  std::shared_ptr<FrameTimes> times_ = std::make_shared<FrameTimes>();
  // Keyed for lookups by the reused key buffer; moved into the dataset's map at the end.
  // Sorted into the dataset's map at the end.
  std::unordered_map<std::string, signalSeriesBuilder> signals_;
  std::string key_;
  std::uint32_t frameTime_ = 0;  // the time index of the frame being fed
  // The series of MSM cells by station, GNSS, satellite and signal.
  std::unordered_map<std::uint64_t, signalSeriesBuilder*> msmSeries_;
  std::uint64_t nmeaErrors_ = 0;  // the decoder's NMEA error count at the previous frame
  eventListBuilder events_{times_};
};

}  // namespace

std::int64_t RecordLimit(const DatasetOptions& options) {
  return options.MaxRecords > 0 ? options.MaxRecords : kDefaultRecordLimit;
}

model::Geodetic GeodeticOf(double lat, double lon, double h) {
  return model::Geodetic{lat, lon, h, model::ECEF(lat, lon, h)};
}

model::Point PositionRecord::Point() const {
  if (!Valid) return {};
  return model::NewOrigin(Position.Lat, Position.Lon, Position.H)
      .Project(Position.Lat, Position.Lon, Position.H, Elapsed, Quality);
}

Dataset::Dataset(const Dataset& other) { *this = other; }

Dataset& Dataset::operator=(const Dataset& other) {
  if (this == &other) return *this;
  LoadOptions = other.LoadOptions;
  Path = other.Path;
  SHA256 = other.SHA256;
  Bytes = other.Bytes;
  Duration = other.Duration;
  TimeDomain = other.TimeDomain;
  POSReferenceLLH = other.POSReferenceLLH;
  Positions = other.Positions;
  Signals = other.Signals;
  Events = other.Events;
  Warnings = other.Warnings;
  NameSources();
  return *this;
}

void Dataset::NameSources() {
  for (auto& [key, records] : Positions) {
    for (PositionRecord& r : records) r.Source = key;
  }
}

std::vector<std::string> Dataset::Sources() const {
  std::vector<std::string> keys;
  for (const auto& [key, records] : Positions) keys.push_back(key);
  return keys;
}

std::vector<std::string> Dataset::SignalKeys() const {
  std::vector<std::string> keys;
  for (const auto& [key, records] : Signals) keys.push_back(key);
  return keys;
}

std::size_t Dataset::MemoryBytes() const {
  std::size_t bytes = Events.MemoryBytes();
  for (const auto& [key, records] : Positions) {
    bytes += key.capacity() + records.capacity() * sizeof(PositionRecord);
  }
  for (const auto& [key, series] : Signals) bytes += key.capacity() + series.MemoryBytes();
  return bytes;
}

namespace {

tervik::Result<Dataset> load(const tervik::Context& ctx, const std::string& path,
                             const DatasetOptions& options, const LoadProgress& progress) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return tervik::Fail(tervik::Errorf("abs {}: {}", path, ec.message()));
  auto file = detail::datasetFile::Open(absolute.string());
  if (!file) return tervik::Fail(file.error());

  if (detail::isPOSPath(absolute.string())) {
    auto dataset = detail::loadPOS(ctx, *file, absolute.string(), options, progress);
    if (dataset) dataset->Bytes = file->Size();
    return dataset;
  }

  Dataset dataset;
  dataset.LoadOptions = options;
  dataset.Path = absolute.string();
  dataset.Bytes = file->Size();
  streamLoader loader(options, dataset.Bytes);
  tervik::Error err = file->ReadBlocks(ctx, [&](std::span<const std::uint8_t> block) {
    tervik::Error blockErr = loader.Block(block);
    if (progress) progress(loader.ReadBytes(), dataset.Bytes);
    return blockErr;
  });
  if (err) return tervik::Fail(err);
  return loader.Finish(std::move(dataset));
}

}  // namespace

tervik::Result<Dataset> LoadDataset(const tervik::Context& ctx, const std::string& path,
                                    const DatasetOptions& options, const LoadProgress& progress) {
  try {
    return load(ctx, path, options, progress);
  } catch (const std::bad_alloc&) {
    return tervik::Fail(tervik::Error::New(
        "offline dataset does not fit in memory; split the file or lower MaxRecords (no partial "
        "result)"));
  }
}

namespace detail {

bool isPOSPath(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view ext = name.substr(dot);
  if (ext.size() != 4) return false;
  static constexpr std::string_view kPOS = ".pos";
  for (std::size_t i = 0; i < 4; ++i) {
    char c = ext[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kPOS[i]) return false;
  }
  return true;
}

int posQuality(int q) {
  static constexpr int kQuality[] = {0, 4, 5, 2, 2, 1, 3};
  return q >= 0 && q <= 6 ? kQuality[q] : 0;
}

}  // namespace detail
}  // namespace korvex::source
