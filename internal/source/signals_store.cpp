/*
 * Keeps the latest signal rows of a session from two feeds, NMEA GSV cycles and decoded RTCM
 * messages, together with three satellite trackers. update() feeds every frame to the trackers.
 * gsv() assembles GSV sentences into pending_ and publishes a complete cycle into batches_. rtcm()
 * turns a decoded message into cells that store() merges into the batch of its station, system and
 * message type. rows() and snapshot() turn the batches back into Signal rows and pick an
 * inventory, first from NMEA, then from the RTCM tracker, then from legacy 1004 rows. prune()
 * drops aged entries, and the batchesSince_ and pendingSince_ bounds let it skip the maps when
 * nothing can have aged.
 */
#include "internal/source/signals_store.h"

#include <mutex>

#include <charconv>
#include <chrono>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "tervik/base/strconv.h"
#include "tervik/protocol/nmea/gsv.h"
#include "tervik/protocol/nmea/sentence.h"
#include "tervik/protocol/rtcm/bits.h"

namespace korvex::source {
namespace {

using tervik::receiver::Satellite;
using tervik::receiver::SatelliteSnapshot;
using tervik::receiver::SatelliteTracker;
using namespace std::chrono_literals;

// prune() drops a GSV cycle still pending after 5 s, and a published batch after 30 s.
constexpr tervik::Duration kCycleMaxAge = 5s;
constexpr tervik::Duration kBatchMaxAge = 30s;
// The caps refuse only new keys: a cycle or batch whose key already exists keeps updating once the
// map is full.
constexpr std::size_t kMaxCycles = 128;
constexpr std::size_t kMaxBatches = 512;
// Bounds a GSV cycle's TotalMessages, so a sentence claiming 33 or more is ignored.
constexpr int kMaxCycleSentences = 32;

std::unique_ptr<SatelliteTracker> newTracker(tervik::receiver::Protocol source, tervik::Duration maxAge) {
  // Cannot fail: both sources and ages are valid.
  return std::move(*SatelliteTracker::New({.Source = source, .MaxAge = maxAge}));
}

// Nullopt both for text that does not parse and for a value outside [lo, hi]; for example "91"
// with 1..90 gives nullopt.
std::optional<int> intIn(std::string_view field, int lo, int hi) {
  auto v = tervik::Atoi(field);
  if (!v || *v < lo || *v > hi) return std::nullopt;
  return *v;
}

// Zero, negative and above-99 values are unusable, so a missing SNR read as 0 makes the row
// invalid.
bool usableCNR(double v) { return v > 0 && v <= 99; }

// GNSS IDs 0 to 6 index the names; any other ID gives an empty view, which rtcm() treats as "skip
// the message".
std::string_view systemOfGNSSID(int id) {
  static constexpr std::string_view kNames[] = {"GPS", "GLO", "GAL", "SBAS", "QZSS", "BDS", "IRNSS"};
  return id >= 0 && id < 7 ? kNames[id] : std::string_view{};
}

// Sets every field of `row` to an RTCM row's values, in the storage the row already has: rows of
// one station are replaced many times a second, mostly by rows of the same shape.
void setRTCMRow(Signal& row, const std::string& source, std::string_view system, int satellite,
                std::string_view id, double cnr, const tervik::Time& now) {
  char digits[16];
  // Digits are printed from digits + 1 so that a '0' can be put in front for 0..9: 5 becomes "05"
  // and 12 stays "12", matching the two-digit satellite texts of GSV rows. Negative numbers are
  // not padded.
  const auto printed = std::to_chars(digits + 1, digits + sizeof digits, satellite);
  const bool pad = satellite >= 0 && satellite < 10;
  if (pad) digits[0] = '0';
  row.Frozen = false;
  row.Source.assign(source);
  row.System.assign(system);
  row.Satellite.assign(pad ? digits : digits + 1, printed.ptr);
  row.ID.assign(id);
  // Cleared because the storage may hold an earlier row's label; rows() and snapshot() set it
  // again only for rows they match to a satellite.
  row.Label.clear();
  row.SignalID = 0;
  row.Code.clear();
  row.Band.clear();
  row.CNR = cnr;
  row.Valid = usableCNR(cnr);
  row.Updated = now;
  row.Elevation = 0;
  row.Azimuth = 0;
  row.SkyValid = false;
  row.Used = false;
  row.UsageUpdated = {};
}

// The satellite of each cell of the field decoder's MSM, whose signal is the entry of Signals at
// the same position: cells walked satellite-major through the signal mask. A cell mask or signal
// list that runs out spoils the whole message: no cells.
std::vector<int> decodedCellSatellites(const rtcm::MSMData& msm) {
  std::vector<int> out;
  // c numbers the cells of all satellites together. For two satellites and two signals, satellite
  // 0 gets cells 0 and 1 and satellite 1 gets cells 2 and 3. With CellMask[0] = 0b1011, cells 0, 1
  // and 3 are present and the result is {s0, s0, s1}.
  std::size_t c = 0;
  for (const rtcm::MSMSatellite& sat : msm.Satellites) {
    for (int bit = 31; bit >= 0; --bit) {
      if (!((msm.Header.SignalMask >> bit) & 1)) continue;
      const std::size_t cell = c++;
      if (cell / 8 >= msm.Header.CellMask.size()) return {};
      if (!((msm.Header.CellMask[cell / 8] >> (cell % 8)) & 1)) continue;
      // More present cells than Signals entries also gives no cells, so store() receives a count
      // of 0.
      if (out.size() >= msm.Signals.size()) return {};
      out.push_back(sat.ID);
    }
  }
  return out;
}

// The time of the oldest entry.
template <typename Map>
std::optional<tervik::Time> oldest(const Map& entries) {
  // An empty map gives nullopt, which clears the bound in prune().
  std::optional<tervik::Time> out;
  for (const auto& [key, e] : entries) {
    if (!out || e.at.Before(*out)) out = e.at;
  }
  return out;
}

// "MSM <signal>" in `out`.
std::string_view msmID(std::string& out, int signal) {
  // The returned view points into `out`, so it stays valid only until `out` changes. For example,
  // 2 gives "MSM 2".
  char digits[16];
  const auto printed = std::to_chars(digits, digits + sizeof digits, signal);
  out.assign("MSM ").append(digits, printed.ptr);
  return out;
}

}  // namespace

signalStore::signalStore()
    : view_(newTracker(tervik::receiver::Protocol::NMEA, 30s)),
      used_(newTracker(tervik::receiver::Protocol::NMEA, GSAFreshFor)),
      rtcm_(newTracker(tervik::receiver::Protocol::RTCM, 30s)) {}

bool signalStore::update(const tervik::receiver::Frame& frame) {
  // The count is stored before the comparison, so only the frame on which the decoder's error
  // count grew returns false. With a previous count of 3, a frame with 4 returns false, and the
  // next frame with 4 returns true if view_ accepts it. Errors of used_ and rtcm_ are ignored.
  const std::uint64_t previous = nmeaErrors_;
  nmeaErrors_ = frame.NMEAErrors;
  const tervik::Error viewErr = view_->Update(frame);
  (void)used_->Update(frame);
  (void)rtcm_->Update(frame);
  return frame.NMEAErrors == previous && !viewErr;
}

bool signalStore::update(const tervik::receiver::Frame& frame, const tervik::Result<tervik::rtcm::MSMMessage>& msm) {
  // An RTCM frame: the NMEA trackers ignore it.
  const std::uint64_t previous = nmeaErrors_;
  nmeaErrors_ = frame.NMEAErrors;
  (void)rtcm_->Update(frame, msm);
  return frame.NMEAErrors == previous;
}

bool signalStore::update(const tervik::receiver::Frame& frame, const tervik::nmea::SentenceView& sentence) {
  // An NMEA frame: the RTCM tracker ignores it.
  const std::uint64_t previous = nmeaErrors_;
  nmeaErrors_ = frame.NMEAErrors;
  const tervik::Error viewErr = view_->Update(frame, sentence);
  (void)used_->Update(frame, sentence);
  return frame.NMEAErrors == previous && !viewErr;
}

bool signalStore::storesRows(int messageType) { return messageType == 1004 || isMSM4to7(messageType); }

void signalStore::invalidate() {
  // The RTCM tracker and the pending GSV cycles are left alone; clearPending() discards the cycles
  // separately.
  view_->InvalidateNMEA();
  used_->InvalidateNMEA();
}

void signalStore::prune(const tervik::Time& now) {
  // Every entry is at least as new as the bound, so nothing has aged while the bound has not:
  // the maps are walked only when something may go.
  if (batchesSince_ && now.Sub(*batchesSince_) > kBatchMaxAge) {
    std::erase_if(batches_, [&](const auto& e) { return now.Sub(e.second.at) > kBatchMaxAge; });
    batchesSince_ = oldest(batches_);
  }
  if (pendingSince_ && now.Sub(*pendingSince_) > kCycleMaxAge) {
    std::erase_if(pending_, [&](const auto& e) { return now.Sub(e.second.at) > kCycleMaxAge; });
    pendingSince_ = oldest(pending_);
  }
}

void signalStore::touched(std::optional<tervik::Time>& since, const tervik::Time& at) {
  // Only ever lowers the bound; prune() is what raises it again.
  if (!since || at.Before(*since)) since = at;
}

void signalStore::emit(const Signal& row) const {
  if (observe) observe(row);
}

void signalStore::gsv(std::string_view line, std::string_view talker, const tervik::Time& now) {
  (void)tervik::nmea::SplitSentence(line, split_);  // a failed split is read as no GSV below
  gsv(split_, talker, now);
}

void signalStore::gsv(const tervik::nmea::SentenceView& sentence, std::string_view talker, const tervik::Time& now) {
  // Pruning first lets a cycle older than 5 s be dropped before this sentence is matched to it.
  prune(now);
  // ReadGSV returns an error on failure, and the sentence is then ignored.
  if (tervik::nmea::ReadGSV(sentence, gsv_)) return;
  const int total = gsv_.TotalMessages;
  const int number = gsv_.MessageNumber;
  if (total < 1 || total > kMaxCycleSentences || number < 1 || number > total) return;
  // Cycles are keyed by talker and GSV signal ID, for example "GP:1", so the signals of one talker
  // assemble independently.
  key_.assign(talker).append(":").append(gsv_.SignalID);

  auto it = pending_.find(key_);
  // Sentence 1 always restarts its key's cycle, even over one in progress. A new key takes
  // spareRows_ as its storage and is refused when kMaxCycles keys are pending.
  if (number == 1) {
    if (it == pending_.end()) {
      if (pending_.size() >= kMaxCycles) return;
      it = pending_.emplace(key_, gsvCycle{.rows = std::move(spareRows_)}).first;
      spareRows_.clear();
    }
    // The cycle starts again in the storage the previous one left.
    it->second.total = total;
    it->second.next = 1;
    it->second.at = now;
    it->second.rows.clear();
    touched(pendingSince_, now);
  }
  // A sentence with no cycle, a different total or a number out of turn ends the cycle. For
  // example, sentence 2 arriving with no sentence 1 simply returns, and sentence 3 arriving where
  // 2 is due erases the cycle.
  if (it == pending_.end() || it->second.total != total || it->second.next != number) {
    if (it != pending_.end()) pending_.erase(it);
    return;
  }
  gsvCycle& cycle = it->second;
  const std::vector<std::string_view>& fields = sentence.Fields;
  // The ID uses "?" when the sentence carries no signal ID, giving "GSV ?".
  id_.assign("GSV ").append(gsv_.SignalID.empty() ? std::string_view("?") : gsv_.SignalID);
  // Satellites come in groups of four fields (satellite, elevation, azimuth, SNR) starting at
  // field 3; a trailing group shorter than four is skipped.
  for (std::size_t i = 3; i + 4 <= fields.size(); i += 4) {
    if (fields[i].empty()) continue;  // not a satellite, as for ParseGSV
    const auto elevation = intIn(fields[i + 1], 1, 90);
    const auto azimuth = intIn(fields[i + 2], 0, 359);
    const auto snr = intIn(fields[i + 3], 0, 99);
    Signal& row = cycle.rows.emplace_back();
    row.Source.assign("NMEA");
    row.System.assign(talker);
    row.Satellite.assign(fields[i]);
    row.ID.assign(id_);
    // The raw numbers are stored even when out of range, with 0 for unparsable text; Valid and
    // SkyValid report whether they fall within range.
    row.CNR = static_cast<double>(tervik::Atoi(fields[i + 3]).value_or(0));
    row.Valid = snr.has_value();
    row.Updated = now;
    row.Elevation = tervik::Atoi(fields[i + 1]).value_or(0);
    row.Azimuth = tervik::Atoi(fields[i + 2]).value_or(0);
    // SkyValid requires elevation in 1..90 and azimuth in 0..359, so an elevation of 0 or 91
    // leaves the sky position unusable.
    row.SkyValid = elevation && azimuth;
  }
  ++cycle.next;
  // Rows are published only when the last sentence of the cycle has arrived.
  if (number < total) return;
  // One row per satellite, the last of each, in the order of the satellites' texts.
  std::vector<Signal> rows = std::move(cycle.rows);
  pending_.erase(it);
  // Receivers mostly list the satellites in order already.
  const auto bySatellite = [](const Signal& a, const Signal& b) { return a.Satellite < b.Satellite; };
  // A stable sort keeps arrival order within each satellite, which the deduplication below relies
  // on to keep the last row. The comparison is by text, so "09" sorts before "10".
  if (!std::is_sorted(rows.begin(), rows.end(), bySatellite)) std::stable_sort(rows.begin(), rows.end(), bySatellite);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Only the last row of each run of equal satellites is kept: 05 at 31 followed by 05 at 33
    // keeps 33.
    if (i + 1 < rows.size() && rows[i + 1].Satellite == rows[i].Satellite) continue;
    if (kept != i) rows[kept] = std::move(rows[i]);
    ++kept;
  }
  rows.resize(kept);
  // Rows are handed to observe before the batch cap is checked, so a full map still reports them.
  for (const Signal& row : rows) emit(row);
  // The "NMEA:" prefix keeps NMEA keys apart from the "RTCM:" keys that store() builds.
  key_.insert(0, "NMEA:");
  auto stored = batches_.find(key_);
  if (stored == batches_.end()) {
    if (batches_.size() >= kMaxBatches) return;
    stored = batches_.emplace(key_, batch{}).first;
  }
  // The rows replaced are the storage of the next cycle to start.
  std::swap(stored->second.rows, rows);
  stored->second.at = now;
  spareRows_ = std::move(rows);
  touched(batchesSince_, now);
}

void signalStore::rtcm(const tervik::rtcm::RTCMMessage& message, const RTCMValue& decoded,
                       const tervik::Time& now) {
  prune(now);
  // The label is rebuilt only when the station changes, or before the first message.
  if (message.StationID != sourceStation_ || source_.empty()) {
    source_ = StationLabel(message.StationID);
    sourceStation_ = message.StationID;
  }
  // The value either refers to a full decoded record or, as alternative 1, to the light MSM parse.
  if (const auto* record = std::get_if<std::reference_wrapper<const rtcm::DecodedRecord>>(&decoded)) {
    const rtcm::DecodedRecord& r = record->get();
    if (const auto* obs = std::get_if<rtcm::ObservationData>(&r)) {
      // The 30 bits read from bit 48 serve as the epoch, so Data must hold at least 10 bytes (80
      // bits) for that read.
      if (message.Type != 1004 || message.Data.size() < 10) return;
      // Both SNR values of every satellite.
      const std::size_t n = std::min(obs->SatID.size(), obs->SNR.size());
      store(message, "GPS", tervik::rtcm::GetBitU(message.Data, 48, 30), 2 * n, now, [&](std::size_t i, rtcmRow& row) {
        row.set(obs->SatID[i / 2], static_cast<int>(i % 2) + 1, true, obs->SNR[i / 2][i % 2]);
      });
    } else if (const auto* msm = std::get_if<rtcm::MSMData>(&r)) {
      // The level is the last digit of the message type: 1077 gives 7 and 1074 gives 4.
      const int level = message.Type % 10;
      const std::string_view system = systemOfGNSSID(msm->Header.GNSSID);
      if (level < 4 || level > 7 || system.empty()) return;
      // Cells walked satellite-major through the signal mask; a cell mask or signal list that
      // runs out spoils the whole message.
      const std::vector<int> satellites = decodedCellSatellites(*msm);
      store(message, system, msm->Header.Epoch, satellites.size(), now, [&](std::size_t i, rtcmRow& row) {
        const rtcm::MSMSignal& sig = msm->Signals[i];
        row.set(satellites[i], sig.Type, false, sig.CNR);
      });
    }
    return;
  }
  const tervik::rtcm::MSMMessage& msm = std::get<1>(decoded).get();
  // NavIC is renamed IRNSS so that its rows use the same system name as the full decode's table.
  const std::string_view system = msm.Constellation == "NavIC" ? "IRNSS" : std::string_view(msm.Constellation);
  std::uint32_t epoch = msm.RawEpoch;
  // For 27-bit epochs the day of week is placed above the raw bits, so the same time on a
  // different day counts as a new epoch; for example, day 2 adds 2 << 27.
  if (msm.RawEpochBits == 27) epoch |= static_cast<std::uint32_t>(msm.GLONASSDayOfWeek) << 27;
  store(message, system, epoch, msm.Cells.size(), now, [&](std::size_t i, rtcmRow& row) {
    const tervik::rtcm::MSMCell& cell = msm.Cells[i];
    row.set(cell.SatelliteID, cell.SignalID, false, cell.CNR);
    // These lines override what set() cleared. The cell's own validity flag must hold as well as a
    // usable CNR.
    row.signalID = cell.SignalID;
    row.code.assign(cell.Code);
    row.band.assign(cell.Band);
    row.valid = cell.Valid && usableCNR(cell.CNR);
  });
}

void signalStore::rtcmRow::set(int sat, int sig, bool isLegacy, double value) {
  // Every field but the time is written, because the row may be spare storage still holding an
  // earlier message's values.
  satellite = sat;
  signal = sig;
  legacy = isLegacy;
  signalID = 0;
  code.clear();
  band.clear();
  cnr = value;
  valid = usableCNR(value);
}

void signalStore::store(const tervik::rtcm::RTCMMessage& message, std::string_view system, std::uint32_t epoch,
                        std::size_t count, const tervik::Time& now,
                        tervik::FunctionRef<void(std::size_t, rtcmRow&)> fill) {
  key_.clear();
  // Keys look like "RTCM:3:GPS:1077", so MSM4 and MSM7 of one system keep separate batches.
  fmt::format_to(std::back_inserter(key_), "RTCM:{}:{}:{}", message.StationID, system, message.Type);
  auto it = batches_.find(key_);
  if (it == batches_.end()) {
    if (batches_.size() >= kMaxBatches) return;
    // Source and system are captured only when the batch is created; the key already pins the
    // station and system.
    it = batches_.emplace(key_, batch{.epoch = epoch, .source = source_, .system = std::string(system)}).first;
  }
  batch& b = it->second;
  // A new epoch replaces the rows. Their storage stays for the next ones: a row is written over
  // the one that was in its place, which mostly has the same shape.
  if (b.epoch != epoch) {
    b.count = 0;
    b.epoch = epoch;
  }
  b.at = now;
  touched(batchesSince_, now);
  for (std::size_t i = 0; i < count; ++i) {
    // Storage grows only when there is no spare slot left at position count.
    if (b.count == b.cells.size()) b.cells.emplace_back();
    // Iterators are taken after emplace_back, which may reallocate. The row is written into the
    // first slot past the kept rows.
    const auto rows = b.cells.begin();
    const auto end = rows + static_cast<std::ptrdiff_t>(b.count);
    rtcmRow& row = *end;
    fill(i, row);
    row.updated = now;
    // observe sees every cell as written, including cells that go on to replace an existing row.
    if (observe) {
      writeSignal(b, row, observed_);
      emit(observed_);
    }
    // A message's cells come in key order, so a row usually stays at the end.
    const rowKey key = row.key();
    // Fast path: a key greater than the last kept key is simply kept where it was written.
    if (b.count == 0 || (end - 1)->key() < key) {
      ++b.count;
      continue;
    }
    const auto at = std::lower_bound(rows, end, key, [](const rtcmRow& r, const rowKey& k) { return r.key() < k; });
    // For a key already present, the new row is swapped into place and the old values move to the
    // spare slot past count. For example, a repeated 12 / MSM 2 at 45 replaces the earlier 40.
    if (at->key() == key) {
      std::swap(*at, row);
      continue;
    }
    // The rotation moves the new row from the end into `at` and shifts [at, end) up by one: keys
    // [12, 14] followed by 5 become [5, 12, 14].
    std::rotate(at, end, end + 1);
    ++b.count;
  }
}

void signalStore::writeSignal(const batch& b, const rtcmRow& row, Signal& out) {
  if (row.legacy) {
    // Legacy rows get the ID "L1" or "L2" from signal 1 or 2; MSM rows get "MSM n", built in id_
    // and copied by setRTCMRow before id_ is reused.
    setRTCMRow(out, b.source, b.system, row.satellite, row.signal == 1 ? "L1" : "L2", row.cnr, row.updated);
  } else {
    setRTCMRow(out, b.source, b.system, row.satellite, msmID(id_, row.signal), row.cnr, row.updated);
  }
  // These lines override the defaults setRTCMRow wrote, including its Valid flag.
  out.SignalID = row.signalID;
  out.Code.assign(row.code);
  out.Band.assign(row.band);
  out.Valid = row.valid;
}

SatelliteSnapshot signalStore::nmeaInventory(const tervik::Time& now) {
  // The in-view list comes from view_ and the used fields from used_, so used marks expire by
  // used_'s age while the rows remain.
  SatelliteSnapshot inventory = view_->Snapshot(now);
  SatelliteSnapshot used = used_->Snapshot(now);
  inventory.Used = std::move(used.Used);
  inventory.UsedCount = used.UsedCount;
  inventory.UsedAvailable = used.UsedAvailable;
  return inventory;
}

std::vector<Signal> signalStore::rows(const tervik::Time& now) {
  // Pruning first keeps aged batches out of the result.
  prune(now);
  const SatelliteSnapshot inventory = nmeaInventory(now);
  std::set<std::string> usedKeys;
  for (const Satellite& s : inventory.Used) usedKeys.insert(s.Key);

  std::map<std::string, Signal> latest;
  // Rows are identified by source, system, satellite and ID. Across batches the later Updated
  // wins; on a tie the first row in key order is kept.
  const auto keep = [&](const Signal& row) {
    std::string identity = row.Source + ":" + row.System + ":" + row.Satellite + ":" + row.ID;
    auto [it, added] = latest.try_emplace(std::move(identity), row);
    if (!added && row.Updated.After(it->second.Updated)) it->second = row;
  };
  // One Signal is rewritten for each cell, and keep() copies it into the map.
  Signal written;
  for (const auto& [key, b] : batches_) {
    for (const Signal& row : b.rows) keep(row);
    for (std::size_t i = 0; i < b.count; ++i) {
      const rtcmRow& row = b.cells[i];
      writeSignal(b, row, written);
      keep(written);
    }
  }
  std::vector<std::pair<std::string, Signal>> ordered;
  ordered.reserve(latest.size());
  for (auto& [identity, row] : latest) {
    // Only NMEA rows get a label and a used mark here; RTCM rows keep the empty label that
    // setRTCMRow wrote.
    if (row.Source == "NMEA") {
      if (const Satellite* s = MatchSatellite(row, inventory.InView)) {
        row.Label = InventoryLabel(*s);
        row.Used = usedKeys.contains(s->Key);
        if (row.Used) row.UsageUpdated = now;
      }
    }
    // The pieces are concatenated without separators and compared as text. "BDS" sorts before
    // "GPS", and "MSM 16" before "MSM 2".
    std::string order = row.Source + row.System + row.ID + row.Satellite;
    ordered.emplace_back(std::move(order), std::move(row));
  }
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Signal> out;
  out.reserve(ordered.size());
  for (auto& [order, row] : ordered) out.push_back(std::move(row));
  return out;
}

std::pair<std::vector<Signal>, SatelliteSnapshot> signalStore::snapshot(const tervik::Time& now) {
  std::vector<Signal> all = rows(now);
  // The inventory falls back to the RTCM tracker only when NMEA has no satellites in view.
  SatelliteSnapshot inventory = nmeaInventory(now);
  if (!inventory.InViewAvailable) {
    SatelliteSnapshot fromRTCM = rtcm_->Snapshot(now);
    if (fromRTCM.InViewAvailable) inventory = std::move(fromRTCM);
  }
  if (!inventory.InViewAvailable) {
    // A legacy-only stream: the GPS satellites of one station's L1/L2 rows.
    const SatelliteSnapshot tracked = rtcm_->Snapshot(now);
    std::optional<int> station;
    std::map<int, Satellite> sats;
    for (const Signal& row : all) {
      if (row.ID != "L1" && row.ID != "L2") continue;
      constexpr std::string_view kPrefix = "RTCM \u00b7 station ";
      // Only rows whose source is the station label text followed by a number count. The first
      // station found wins, unless the tracker names a station, in which case only that station
      // counts.
      if (!row.Source.starts_with(kPrefix)) continue;
      auto n = tervik::Atoi(std::string_view(row.Source).substr(kPrefix.size()));
      if (!n || (tracked.HasStationID && *n != tracked.StationID) || (station && *n != *station)) continue;
      station = *n;
      // Unparsable satellite text gives PRN 0. The map merges the L1 and L2 rows of one PRN and
      // orders the satellites.
      const int prn = tervik::Atoi(row.Satellite).value_or(0);
      sats.try_emplace(prn, Satellite{.Key = fmt::format("GPS:{}", prn), .Constellation = "GPS", .ID = prn, .RawID = prn});
    }
    if (station) {
      inventory = SatelliteSnapshot{.Source = tervik::receiver::Protocol::RTCM,
                                    .InViewAvailable = true,
                                    .UsedAvailable = true,
                                    .StationID = static_cast<std::uint16_t>(*station),
                                    .HasStationID = true};
      for (auto& [prn, s] : sats) inventory.InView.push_back(std::move(s));
      // Every satellite found is counted as both in view and used.
      inventory.Used = inventory.InView;
      inventory.InViewCount = inventory.UsedCount = static_cast<int>(inventory.InView.size());
    }
  }
  // Rows from any other source, and rows that match no satellite in view, are dropped from the
  // result.
  const std::string label = inventory.Source == tervik::receiver::Protocol::NMEA
                                ? std::string("NMEA")
                                : StationLabel(inventory.StationID);
  std::vector<Signal> out;
  for (Signal& row : all) {
    if (row.Source != label) continue;
    const Satellite* s = MatchSatellite(row, inventory.InView);
    if (!s) continue;
    row.Label = InventoryLabel(*s);
    out.push_back(std::move(row));
  }
  return {std::move(out), std::move(inventory)};
}

}  // namespace korvex::source
