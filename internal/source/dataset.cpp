#include "internal/source/dataset.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "internal/model/origin.h"
#include "internal/source/dataset_pos.h"
#include "internal/source/dataset_read.h"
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
    store_.observe = [this](const Signal& row) { observed_.push_back(row); };
  }

  // Hashes and decodes one block; the load error, if one arose.
  tervik::Error Block(std::span<const std::uint8_t> block) {
    digest_.Add(block);
    readBytes_ += static_cast<std::int64_t>(block.size());
    decoder_.Feed(block, [this](Frame&& frame) { this->frame(std::move(frame)); });
    return err_;
  }

  tervik::Result<Dataset> Finish(Dataset dataset) {
    if (events_.empty()) {
      return tervik::Fail(tervik::Error::New("no GNSS frames found"));
    }
    dataset.Duration = static_cast<double>(elapsedNs_) / 1e9;
    dataset.TimeDomain = timeline_.Key();
    dataset.SHA256 = digest_.Hex();
    dataset.Events = std::move(events_);
    for (auto& [key, records] : signals_) {
      dataset.Signals.emplace_hint(dataset.Signals.end(), key, std::move(records));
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
    events_.push_back(StreamEvent{elapsed(), fmt::format("{}", static_cast<int>(protocol)),
                                  "Rejected frame candidate", 0, true});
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

    StreamEvent event{at, "", "", static_cast<std::int64_t>(frame.Data.size()), false};
    if (frame.Protocol == Protocol::RTCM) {
      event.Protocol = "RTCM";
      event.Message = std::to_string(frame.ID);
    } else if (frame.Protocol == Protocol::ALS) {
      event.Protocol = "BXF";
      event.Message = fmt::format("0x{:04X}", frame.ID);
    } else {
      event.Protocol = "NMEA";
      std::string_view line = tervik::TrimSpace(
          std::string_view(reinterpret_cast<const char*>(frame.Data.data()), frame.Data.size()));
      auto type = tervik::nmea::CheckedType(line);
      if (type && type->size() == 5) {
        event.Message = std::string(*type);
        nmea(line, *type, at);
      } else {
        event.Message = fmt::format("0x{:04X}", frame.ID);
      }
    }
    if (!takeSlot()) return;
    reserveProjected(events_);
    events_.push_back(std::move(event));

    frame.Timestamp = tervik::Time::FromUnixNano(elapsedNs_);
    feedSignals(frame, msmPtr);
    recordSignals(at, frame.Timestamp);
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
    if (!store_.update(frame)) {
      store_.clearPending();
      if (gsv) return;  // a refused GSV sentence is not shown
    }
    if (gsv) {
      store_.gsv(line, type->substr(0, 2), frame.Timestamp);
      return;
    }
    if (frame.Protocol != Protocol::RTCM || (msm == nullptr && frame.ID != 1004)) return;
    rtcmParser_.Feed(frame.Data, [&](tervik::rtcm::FeedResult&& fed) {
      if (!fed.complete || fed.err) return;
      if (msm != nullptr) {
        store_.rtcm(*fed.message, std::cref(*msm), frame.Timestamp);
        return;
      }
      const RTCMConsumer toSignals = [&](const RTCMValue& value) {
        store_.rtcm(*fed.message, value, frame.Timestamp);
      };
      rtcmInfo(*fed.message, std::span(&toSignals, 1));
    });
  }

  // The rows the store reported for the last frame, NMEA rows labelled and marked used from the
  // NMEA inventory at that moment.
  void recordSignals(double at, const tervik::Time& now) {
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
      key_.clear();
      key_.append(row.Source).append(" / ").append(row.System).append(" / ");
      key_.append(row.Satellite).append(" / ").append(row.ID);
      auto it = signals_.find(key_);
      if (it == signals_.end()) it = signals_.emplace(key_, std::vector<SignalRecord>{}).first;
      reserveProjected(it->second);
      it->second.emplace_back(at, std::move(row));
    }
    observed_.clear();
  }

  // Grows a full record list to what the whole file will likely give, judged by the share of the
  // file read so far: a signal list then moves its large rows once or twice instead of at every
  // doubling. Room that is never filled is never touched, so it costs address space, not memory.
  template <typename T>
  void reserveProjected(std::vector<T>& records) const {
    if (records.size() < records.capacity() || records.size() < 1024 || readBytes_ <= 0) return;
    const double share = static_cast<double>(readBytes_) / static_cast<double>(fileBytes_);
    auto projected = static_cast<std::size_t>(static_cast<double>(records.size()) / share * 1.05);
    // Never beyond what the record limit still allows.
    projected = std::min(projected, records.size() + static_cast<std::size_t>(limit_ - records_));
    records.reserve(std::max(projected, records.size() + records.size() / 2));
  }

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
    record.Source = key;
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
        record.Point = model::NewOrigin(position->Latitude, position->Longitude, h)
                           .Project(position->Latitude, position->Longitude, h, at,
                                    record.Quality);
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
  // Keyed for lookups by the reused key buffer; moved into the dataset's map at the end.
  std::map<std::string, std::vector<SignalRecord>, std::less<>> signals_;
  std::string key_;
  std::vector<StreamEvent> events_;
};

}  // namespace

std::int64_t RecordLimit(const DatasetOptions& options) {
  return options.MaxRecords > 0 ? options.MaxRecords : kDefaultRecordLimit;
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

std::size_t Dataset::EventIndex(double t) const {
  auto it = std::lower_bound(Events.begin(), Events.end(), t,
                             [](const StreamEvent& e, double v) { return e.Elapsed < v; });
  return static_cast<std::size_t>(it - Events.begin());
}

tervik::Result<Dataset> LoadDataset(const tervik::Context& ctx, const std::string& path,
                                    const DatasetOptions& options, const LoadProgress& progress) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return tervik::Fail(tervik::Errorf("abs {}: {}", path, ec.message()));
  auto file = detail::datasetFile::Open(absolute.string());
  if (!file) return tervik::Fail(file.error());

  if (detail::isPOSPath(absolute.string())) {
    auto dataset = detail::loadPOS(ctx, *file, absolute.string(), options);
    if (dataset) dataset->Bytes = file->Size();
    if (dataset && progress) progress(file->Size(), file->Size());
    return dataset;
  }

  Dataset dataset;
  dataset.LoadOptions = options;
  dataset.Path = absolute.string();
  dataset.Bytes = file->Size();
  streamLoader loader(options, dataset.Bytes);
  std::int64_t read = 0;
  tervik::Error err = file->ReadBlocks(
      ctx, [&](std::span<const std::uint8_t> block) {
        read += static_cast<std::int64_t>(block.size());
        if (progress) progress(read, dataset.Bytes);
        return loader.Block(block);
      });
  if (err) return tervik::Fail(err);
  return loader.Finish(std::move(dataset));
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
