/*
 * Tracks which satellites are in view and which are in use, from either NMEA GSV/GSA sentences or
 * RTCM MSM messages; the source is fixed once at construction. Each Update takes the lock, drops
 * groups older than MaxAge, then folds the frame into vectors of groups kept sorted by key: the
 * constellation name for RTCM, and "talker:ID" for NMEA. GSV sentences build pending rounds that
 * enter the in-view set only when they arrive whole and match their count. GSA sentences build a
 * pending round that replaces the used set when a later non-GSA sentence closes it, unless
 * something in that round was lost. Snapshot expires old groups in the same way, then merges them
 * into sorted lists with one entry per 64-bit satellite key.
 */
#include "tervik/receiver/satellite_tracker.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "tervik/base/strconv.h"
#include "tervik/base/strings.h"
#include "tervik/protocol/nmea/gsa.h"
#include "tervik/protocol/nmea/gsv.h"
#include "tervik/protocol/rtcm/bits.h"
#include "tervik/protocol/rtcm/msm.h"

namespace tervik::receiver {
namespace {

// Used when MaxAge is zero.
constexpr Duration kDefaultMaxAge = std::chrono::seconds(5);

// Constellations by the index a tracked satellite keeps; 0 is "unknown".
enum cons : std::uint8_t { none, gps, glo, gal, bds, qzss, navic, sbas };
constexpr std::string_view kConstellations[] = {"", "GPS", "GLO", "GAL", "BDS", "QZSS", "NavIC", "SBAS"};

// A system ID, when present, decides alone: a single digit 1-6 becomes the enum of that value ("3"
// gives gal), and anything else gives none without looking at the talker. Without a system ID the
// talker decides, and GN or an unlisted talker gives none.
cons constellationOf(std::string_view talker, std::string_view systemID) {
  if (!systemID.empty()) {
    if (systemID.size() != 1 || systemID[0] < '1' || systemID[0] > '6') return none;
    return static_cast<cons>(systemID[0] - '0');
  }
  if (talker == "GP") return gps;
  if (talker == "GL") return glo;
  if (talker == "GA") return gal;
  if (talker == "GB" || talker == "BD") return bds;
  if (talker == "GQ") return qzss;
  if (talker == "GI") return navic;
  return none;
}

// NMEA 4.x numbering of a GN talker without a system ID.
cons constellationByNumber(int raw) {
  // Numbers 1-64 give none here, so a GN number in that span, GPS numbers included, stays unknown.
  if (raw >= 65 && raw <= 96) return glo;
  if (raw >= 120 && raw <= 158) return sbas;
  if (raw >= 193 && raw <= 200) return qzss;
  if (raw >= 203 && raw <= 263) return bds;
  if (raw >= 301 && raw <= 336) return gal;
  if (raw >= 401 && raw <= 414) return navic;
  return none;
}

// Per constellation: raw numbers in [from, to] are renumbered by adding shift, and the ID must
// then lie in [lo, hi].
struct numbering {
  int from, to, shift, lo, hi;
};
// Rows follow the enum order. A from greater than to (0, -1) means no renumbering, and the none
// row has lo above hi, so nothing passes it. Examples: GLO raw 70 gives 6, GAL raw 305 gives 5,
// QZSS raw 3 gives 195, while QZSS raw 195 is left as 195 and passes.
constexpr numbering kNumbering[] = {
    {0, -1, 0, 1, 0},            // none
    {0, -1, 0, 1, 32},           // GPS
    {65, 96, -64, 1, 32},        // GLO
    {301, 336, -300, 1, 36},     // GAL
    {201, 263, -200, 1, 63},     // BDS
    {1, 10, 192, 193, 202},      // QZSS
    {401, 414, -400, 1, 14},     // NavIC
    {0, -1, 0, 120, 158},        // SBAS
};

// The renumbered ID when it lies in the constellation's range.
std::optional<int> placeID(cons c, int raw, int id) {
  // Outside [from, to] the id passed in is checked as it is; it may already have been changed by
  // placeNMEA.
  const numbering& n = kNumbering[c];
  if (raw >= n.from && raw <= n.to) id = raw + n.shift;
  return id >= n.lo && id <= n.hi ? std::optional(id) : std::nullopt;
}

// Where an NMEA satellite number belongs: its constellation (none when it fits nowhere) and ID.
std::pair<cons, int> placeNMEA(std::string_view talker, std::string_view systemID, int raw) {
  cons c = constellationOf(talker, systemID);
  int id = raw;
  // A GPS talker's 33-64 are SBAS with 87 added (33 becomes 120), and 120-158 are SBAS as they
  // are; both then pass SBAS's 120-158 range check.
  if (c == gps && raw >= 33 && raw <= 64) {
    c = sbas;
    id = raw + 87;
  } else if (c == gps && raw >= 120 && raw <= 158) {
    c = sbas;
  }
  // Only a GN talker without a system ID is placed by its number.
  if (c == none && systemID.empty() && talker == "GN") c = constellationByNumber(raw);
  std::optional<int> placed = c == none ? std::nullopt : placeID(c, raw, id);
  // A number outside the constellation's range falls back to none with the raw number, so it takes
  // the unknown key form; for example, GP 200 is beyond GPS's 1-32.
  if (!placed) return {none, raw};
  return {c, *placed};
}

// An unlisted MSM constellation name gives none.
cons constellationNamed(std::string_view name) {
  for (std::size_t i = 1; i < std::size(kConstellations); ++i) {
    if (kConstellations[i] == name) return static_cast<cons>(i);
  }
  return none;
}

// 1077 has level 7 and is tracked; 1073 has level 3 and is not.
bool isTrackedMSM(int number) {
  const int level = number % 10;
  return number >= 1074 && number <= 1137 && level >= 4 && level <= 7;
}

// Strictly greater: a group exactly maxAge old survives.
bool older(const Time& now, const Time& at, Duration maxAge) { return now.Sub(at) > maxAge; }

// A satellite number field of GSV or GSA: an integer 1-999.
std::optional<int> satelliteNumber(std::string_view field) {
  // Non-numeric text, zero and values above 999 are refused; the cap keeps raw numbers within the
  // 24 low bits of the unknown key.
  auto v = Atoi(field);
  if (!v || *v < 1 || *v > 999) return std::nullopt;
  return *v;
}

// The groups of a set are few and sorted by key: a binary search over a vector finds them
// without a tree node per group.
template <typename G>
auto groupAt(std::vector<G>& groups, std::string_view key) {
  // Needs the vector sorted by key; groupSlot keeps that order by inserting at the position found
  // here.
  return std::lower_bound(groups.begin(), groups.end(), key,
                          [](const G& g, std::string_view k) { return std::string_view(g.key) < k; });
}

template <typename G>
G* findGroup(std::vector<G>& groups, std::string_view key) {
  auto it = groupAt(groups, key);
  return it != groups.end() && it->key == key ? &*it : nullptr;
}

template <typename G>
G& groupSlot(std::vector<G>& groups, std::string_view key) {
  // Inserting a missing group can move the others, so pointers taken earlier into the same vector
  // become stale.
  auto it = groupAt(groups, key);
  if (it == groups.end() || it->key != key) {
    it = groups.insert(it, G{});
    it->key = key;
  }
  return *it;
}

template <typename G>
void eraseGroup(std::vector<G>& groups, G* g) {
  // `g` must point into `groups`.
  groups.erase(groups.begin() + (g - groups.data()));
}

// Talker and signal or system ID: at most four characters, kept in the string itself.
std::string nmeaGroupKey(std::string_view talker, std::string_view id) {
  // For example, talker GP with ID "1" gives "GP:1", and with no ID gives "GP:".
  std::string key(talker);
  key += ':';
  key += id;
  return key;
}

template <typename S>
S* findSatellite(std::vector<S>& sats, std::uint64_t key) {
  auto it = std::find_if(sats.begin(), sats.end(), [&](const S& s) { return s.key == key; });
  return it == sats.end() ? nullptr : &*it;
}

// The text key of a satellite: "<constellation>:<ID>", or for one that fits no constellation
// "unknown:<talker>:<system ID>:<raw number>".
std::string satelliteKey(cons c, int id, std::string_view talker, std::string_view systemID, int raw) {
  // For example "GPS:5", or "unknown:GP:1:200" for a GP number 200 with system ID 1.
  if (c != none) return fmt::format("{}:{}", kConstellations[c], id);
  return fmt::format("unknown:{}:{}:{}", talker, systemID, raw);
}

// What an MSM satellite mask's slot numbers are shifted by: QZSS counts from 193, SBAS from 120.
int msmNumberOffset(std::string_view constellation) {
  // QZSS slot 1 becomes 193; SBAS slot 1 becomes 120.
  if (constellation == "QZSS") return 192;
  if (constellation == "SBAS") return 119;
  return 0;
}

template <typename S>
void insertOrAssign(std::vector<S>& sats, const S& s) {
  // Keeps each key once in a list: new data for a known key replaces the old entry.
  if (S* have = findSatellite(sats, s.key)) {
    *have = s;
  } else {
    sats.push_back(s);
  }
}

}  // namespace

// Uses the same placement and key text as the tracker's own satellites.
Satellite NormalizeNMEASatellite(std::string_view talker, std::string_view systemID, int raw) {
  const auto [c, id] = placeNMEA(talker, systemID, raw);
  Satellite s{.RawID = raw, .Talker = std::string(talker), .SystemID = std::string(systemID)};
  s.ID = id;
  s.Constellation = kConstellations[c];
  s.Key = satelliteKey(c, id, talker, systemID, raw);
  return s;
}

Satellite NormalizeMSMSatellite(std::string_view constellation, int number) {
  // For example, QZSS slot 5 gives ID 197 and key "QZSS:197".
  const int id = number + msmNumberOffset(constellation);
  return Satellite{.Key = fmt::format("{}:{}", constellation, id),
                   .Constellation = std::string(constellation),
                   .ID = id,
                   .RawID = number};
}


Result<std::unique_ptr<SatelliteTracker>> SatelliteTracker::New(const SatelliteOptions& opts) {
  if (opts.Source != Protocol::NMEA && opts.Source != Protocol::RTCM) {
    return Fail(Error::New("satellites: select NMEA or RTCM"));
  }
  if (opts.MaxAge < Duration::zero()) return Fail(Error::New("satellites: negative duration"));
  if (opts.StationID && *opts.StationID > 4095) return Fail(Error::New("satellites: invalid station"));
  SatelliteOptions o = opts;
  // A zero MaxAge means the 5-second default; a negative one was refused above.
  if (o.MaxAge == Duration::zero()) o.MaxAge = kDefaultMaxAge;
  std::unique_ptr<SatelliteTracker> t(new SatelliteTracker(o));
  // Reset takes the station from the options.
  t->Reset();
  return t;
}

void SatelliteTracker::Reset() {
  std::lock_guard lock(mu_);
  resetLocked();
}

// hasStation_ is set only when the options give a station; otherwise the first MSM sets it.
void SatelliteTracker::resetLocked() {
  view_.clear();
  used_.clear();
  pending_.clear();
  gsaPending_.clear();
  gsaInvalid_ = false;
  nmeaErrors_ = 0;
  station_ = opts_.StationID.value_or(0);
  hasStation_ = opts_.StationID.has_value();
}

void SatelliteTracker::InvalidateNMEA() {
  // A tracker on RTCM ignores NMEA invalidation.
  if (opts_.Source != Protocol::NMEA) return;
  std::lock_guard lock(mu_);
  invalidateLocked();
}

void SatelliteTracker::invalidateLocked() {
  // Drops both kinds of partial rounds; gsaInvalid_ makes the next completeGSA keep the old used
  // set.
  gsaPending_.clear();
  gsaInvalid_ = true;
  pending_.clear();
}

Error SatelliteTracker::Update(const Frame& frame) { return update(frame, nullptr, nullptr); }

Error SatelliteTracker::Update(const Frame& frame, const Result<rtcm::MSMMessage>& msm) {
  return update(frame, &msm, nullptr);
}

Error SatelliteTracker::Update(const Frame& frame, const nmea::SentenceView& sentence) {
  return update(frame, nullptr, &sentence);
}

Error SatelliteTracker::update(const Frame& frame, const Result<rtcm::MSMMessage>* msm,
                               const nmea::SentenceView* sentence) {
  // A frame of the other protocol is ignored without an error.
  if (frame.Protocol != opts_.Source) return {};
  // A frame without a timestamp is aged from the wall clock.
  const Time now = frame.Timestamp.IsZero() ? Time::Now() : frame.Timestamp;
  std::lock_guard lock(mu_);
  // Expiring first keeps stale groups from merging with fresh data.
  expire(now);
  gsaCompleted_ = false;
  Error err = opts_.Source == Protocol::RTCM ? updateRTCM(frame, now, msm) : updateNMEA(frame, now, sentence);
  if (err && opts_.Source == Protocol::NMEA) {
    // Any NMEA error drops every partial GSV round.
    pending_.clear();
    // A sentence refused after it closed the GSA round cannot have belonged to the next one:
    // marking that round damaged would refuse it although it arrives whole.
    if (!gsaCompleted_) {
      gsaPending_.clear();
      gsaInvalid_ = true;
    }
  }
  return err;
}

SatelliteTracker::tracked SatelliteTracker::nmeaSatellite(std::string_view talker, std::string_view systemID,
                                                         int raw) {
  const auto [c, id] = placeNMEA(talker, systemID, raw);
  tracked t{.id = static_cast<std::uint16_t>(id),
            .raw = static_cast<std::uint16_t>(raw),
            .constellation = c,
            .hasTalker = true,
            .talker = {talker[0], talker[1]},
            .hasSystem = !systemID.empty(),
            .system = systemID.empty() ? '\0' : systemID[0]};
  if (c != none) {
    // For example, GPS ID 5 gives 1 << 32 | 5.
    t.key = std::uint64_t{c} << 32 | t.id;
  } else {
    // The text key is "unknown:<talker>:<system ID>:<raw>" with a two-character talker and at
    // most one system character, so these parts identify it.
    auto byte = [](char ch) { return std::uint64_t{static_cast<unsigned char>(ch)}; };
    // Bit 63 keeps unknown keys apart from constellation keys, which use only bits 0-34; the raw
    // number takes the low 24 bits.
    t.key = std::uint64_t{1} << 63 | byte(t.talker[0]) << 48 | byte(t.talker[1]) << 40 |
            std::uint64_t{t.hasSystem} << 32 | byte(t.system) << 24 | t.raw;
  }
  return t;
}

Satellite SatelliteTracker::satelliteOf(const tracked& t) {
  // RTCM entries have no talker, so Talker stays empty.
  Satellite s{.ID = t.id, .RawID = t.raw};
  if (t.hasTalker) s.Talker.assign(t.talker, 2);
  if (t.hasSystem) s.SystemID.assign(1, t.system);
  s.Constellation = kConstellations[t.constellation];
  s.Key = satelliteKey(static_cast<cons>(t.constellation), t.id, s.Talker, s.SystemID, t.raw);
  return s;
}

Error SatelliteTracker::updateRTCM(const Frame& frame, const Time& now, const Result<rtcm::MSMMessage>* parsed) {
  // A frame shorter than 5 bytes is refused before any header bits are read.
  if (frame.Data.size() < 5) return Error::New("satellites: short RTCM");
  const int number = static_cast<int>(rtcm::GetBitU(frame.Data, 24, 12));
  // MSM types outside the tracked ones are accepted and ignored.
  if (!isTrackedMSM(number)) return {};
  Result<rtcm::MSMMessage> own;
  // When the caller gives no parse, the message is parsed here with the length read from bits
  // 14-23.
  if (!parsed) {
    rtcm::RTCMMessage message;
    message.Type = number;
    message.Length = static_cast<int>(rtcm::GetBitU(frame.Data, 14, 10));
    message.Data = frame.Data;
    own = rtcm::ParseMSM(&message);
    parsed = &own;
  }
  const Result<rtcm::MSMMessage>& msm = *parsed;
  if (!msm) return msm.error();
  // Once a station is known, messages from any other station are refused and leave the view
  // unchanged.
  if (hasStation_ && station_ != msm->StationID) return Error::New("satellites: different RTCM station");
  station_ = msm->StationID;
  hasStation_ = true;
  group& g = groupSlot(view_, msm->Constellation);
  // A new epoch or IOD, or a fresh group, clears the group. Messages with the same epoch and IOD
  // add to it, so two MSM types of one epoch combine.
  if (g.at.IsZero() || g.epoch != msm->RawEpoch || g.iod != msm->IssueOfData) {
    g.sats.clear();
    g.at = {};
    g.epoch = msm->RawEpoch;
    g.iod = msm->IssueOfData;
  }
  const cons c = constellationNamed(msm->Constellation);
  const int offset = msmNumberOffset(msm->Constellation);
  for (const rtcm::MSMSatellite& sat : msm->Satellites) {
    tracked t{.id = static_cast<std::uint16_t>(sat.SatelliteID + offset), .raw = sat.SatelliteID, .constellation = c};
    t.key = std::uint64_t{c} << 32 | t.id;
    insertOrAssign(g.sats, t);
  }
  g.at = now;
  return {};
}

Error SatelliteTracker::updateNMEA(const Frame& frame, const Time& now, const nmea::SentenceView* sentence) {
  // A changed error count means the decoder refused something since the last frame, so both kinds
  // of partial rounds are dropped.
  if (frame.NMEAErrors != nmeaErrors_) {
    // The decoder refused something since the previous frame: a sentence of a round may be lost.
    nmeaErrors_ = frame.NMEAErrors;
    invalidateLocked();
  }
  const std::string_view line =
      TrimSpace(std::string_view(reinterpret_cast<const char*>(frame.Data.data()), frame.Data.size()));
  // A handed sentence is used only when it is Valid; otherwise the line is parsed here.
  const bool handed = sentence && sentence->Valid;
  std::string_view type;
  if (handed) {
    // A split with a checksum has verified exactly two characters after the last "*".
    if (sentence->Checksum.empty()) return Error::New("satellites: checksum required");
    type = sentence->Type;
  } else {
    // Most sentences are neither GSA nor GSV: the type is read without splitting the fields,
    // and a sentence that does not split is split for its error (which a view does not carry).
    const std::optional<std::string_view> read = nmea::SentenceType(line);
    if (!read) return nmea::SplitSentence(line, split_);
    const std::size_t star = line.rfind('*');
    // Exactly two characters must follow the last '*'.
    if (star == std::string_view::npos || star + 3 != line.size()) {
      return Error::New("satellites: checksum required");
    }
    type = *read;
  }
  auto split = [&]() -> const nmea::SentenceView& {
    if (handed) return *sentence;
    (void)nmea::SplitSentence(line, split_);  // the type was read: it splits
    return split_;
  };
  const bool fiveChars = type.size() == 5;
  // A GSA adds to the open round without closing it.
  if (fiveChars && type.ends_with("GSA")) return updateGSA(split(), now);
  (void)completeGSA();
  gsaCompleted_ = true;
  if (fiveChars && type.ends_with("GSV")) return updateGSV(split(), now);
  return {};
}

Error SatelliteTracker::updateGSA(const nmea::SentenceView& sentence, const Time& now) {
  if (Error err = nmea::ReadGSA(sentence, gsa_)) return err;
  // Mode 1 to 3 only; anything else is refused.
  if (gsa_.Mode2 < 1 || gsa_.Mode2 > 3) return Error::New("satellites: invalid GSA mode");
  if (gsa_.SystemID.size() > 1) return Error::New("satellites: invalid GSA system");
  // Every ID is checked before the pending group is touched, so one bad ID changes nothing.
  gsaSats_.clear();
  for (std::string_view field : gsa_.SatIDs) {
    std::optional<int> raw = satelliteNumber(field);
    if (!raw) return Error::New("satellites: invalid GSA ID");
    gsaSats_.push_back(nmeaSatellite(gsa_.Talker, gsa_.SystemID, *raw));
  }
  group& g = groupSlot(gsaPending_, nmeaGroupKey(gsa_.Talker, gsa_.SystemID));
  // Mode 1 empties the group. Modes 2 and 3 merge, so several GSA sentences with the same talker
  // and system add up.
  if (gsa_.Mode2 == 1) g.sats.clear();
  else
    for (const tracked& s : gsaSats_) insertOrAssign(g.sats, s);
  g.at = now;
  return {};
}

Error SatelliteTracker::completeGSA() {
  Error err;
  if (gsaInvalid_) {
    err = Error::New("satellites: incomplete GSA round");
  } else if (!gsaPending_.empty()) {
    Time latest;
    for (const group& g : gsaPending_) {
      // The latest time in the round is found first.
      if (latest.IsZero() || g.at.After(latest)) latest = g.at;
    }
    // Every group takes the latest time, so the groups of one round expire together.
    for (group& g : gsaPending_) g.at = latest;
    // The old used set moves into gsaPending_ and is cleared just below. A valid round with no
    // groups leaves used_ unchanged.
    used_.swap(gsaPending_);
  }
  gsaPending_.clear();
  gsaInvalid_ = false;
  return err;
}

Error SatelliteTracker::updateGSV(const nmea::SentenceView& sentence, const Time& now) {
  if (Error err = nmea::ReadGSV(sentence, gsv_)) return err;
  const std::vector<std::string_view>& f = sentence.Fields;
  auto total = Atoi(f[0]);
  auto number = Atoi(f[1]);
  auto count = Atoi(f[2]);
  if (!total || !number || !count) return Error::New("satellites: invalid GSV header");
  const std::size_t rest = f.size() - 3;
  // Fields 0-2 are total, number and count, then four fields per satellite, at most four
  // satellites, with one extra field allowed. For example, 20 fields leave rest 17, which passes;
  // rest 18 is refused.
  if (rest % 4 > 1 || rest / 4 > 4 || *total < 1 || *total > 64 || *number < 1 ||
      *number > *total || *count < 0 || *count > 256 || gsv_.SignalID.size() > 1) {
    return Error::New("satellites: invalid GSV layout");
  }
  const std::string key = nmeaGroupKey(gsv_.Talker, gsv_.SignalID);
  // Sentence 1 always starts the round again, dropping any unfinished round with the same key.
  if (*number == 1) {
    gsvRound& fresh = groupSlot(pending_, key);
    fresh.sats.clear();
    fresh.at = {};
    fresh.total = *total;
    fresh.next = 1;
    fresh.count = *count;
  }
  gsvRound* round = findGroup(pending_, key);
  // A gap, a repeat or a changed header drops the round. For example, with a total of 3, sentence
  // 3 arriving after 1 finds next at 2 and fails; a sentence 2 with no round before it also fails.
  if (!round || round->next != *number || round->total != *total || round->count != *count) {
    if (round) eraseGroup(pending_, round);
    return Error::New("satellites: incomplete GSV round");
  }
  // Only whole groups of four are read, so the extra field is skipped.
  for (std::size_t i = 0; i + 4 <= rest; i += 4) {
    std::optional<int> raw = satelliteNumber(f[3 + i]);
    if (!raw) {
      eraseGroup(pending_, round);
      return Error::New("satellites: invalid GSV ID");
    }
    // GSV carries no system ID here, so satellites are placed by talker, and a GN talker by
    // number.
    const tracked s = nmeaSatellite(gsv_.Talker, "", *raw);
    // The same satellite twice in one round drops the round.
    if (findSatellite(round->sats, s.key)) {
      eraseGroup(pending_, round);
      return Error::New("satellites: duplicate GSV satellite");
    }
    round->sats.push_back(s);
  }
  if (*number < round->total) {
    round->at = now;
    ++round->next;
    return {};
  }
  // On the last sentence, the satellites gathered must equal the header count. For example, a
  // count of 10 over three sentences needs 4 + 4 + 2.
  const bool whole = static_cast<int>(round->sats.size()) == round->count;
  if (whole) {
    // A whole round replaces the in-view group for its key; epoch and IOD are zeroed since they do
    // not apply to NMEA.
    group& done = groupSlot(view_, key);
    done.sats = std::move(round->sats);
    done.at = now;
    done.epoch = 0;
    done.iod = 0;
  }
  eraseGroup(pending_, round);
  if (!whole) return Error::New("satellites: GSV count mismatch");
  return {};
}

void SatelliteTracker::expire(const Time& now) {
  const Duration maxAge = opts_.MaxAge;
  // A single stale GSA group spoils the whole round, because the used set must be complete.
  for (const group& g : gsaPending_) {
    if (older(now, g.at, maxAge)) {
      gsaPending_.clear();
      gsaInvalid_ = true;
      break;
    }
  }
  auto stale = [&](const group& g) { return older(now, g.at, maxAge); };
  std::erase_if(view_, stale);
  std::erase_if(used_, stale);
  std::erase_if(pending_, stale);
}

std::vector<Satellite> SatelliteTracker::merged(const std::vector<group>& groups) {
  std::vector<const tracked*> all;
  for (const group& g : groups) {
    for (const tracked& s : g.sats) all.push_back(&s);
  }
  // A satellite of several groups is shown as the last group in key order has it.
  std::stable_sort(all.begin(), all.end(), [](const tracked* a, const tracked* b) { return a->key < b->key; });
  std::vector<Satellite> out;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Keeps only the last entry of each run of equal keys; the stable sort keeps the group order
    // within the run.
    if (i + 1 == all.size() || all[i + 1]->key != all[i]->key) out.push_back(satelliteOf(*all[i]));
  }
  // Final order is constellation name, then ID, then key; unknown satellites have an empty name
  // and come first.
  std::sort(out.begin(), out.end(), [](const Satellite& a, const Satellite& b) {
    return std::tie(a.Constellation, a.ID, a.Key) < std::tie(b.Constellation, b.ID, b.Key);
  });
  return out;
}

SatelliteSnapshot SatelliteTracker::Snapshot(Time now) {
  if (now.IsZero()) now = Time::Now();
  std::lock_guard lock(mu_);
  // Expiring under the lock means a snapshot never reports groups older than MaxAge.
  expire(now);
  SatelliteSnapshot snap{.Source = opts_.Source, .StationID = station_, .HasStationID = hasStation_};
  snap.InView = merged(view_);
  // A group with no satellites still counts as available, for example one emptied by a GSA with
  // mode 1.
  snap.InViewAvailable = !view_.empty();
  if (opts_.Source == Protocol::RTCM) {
    // For RTCM, every satellite in an MSM counts as both in view and used.
    snap.Used = snap.InView;
    snap.UsedAvailable = snap.InViewAvailable;
  } else {
    snap.Used = merged(used_);
    snap.UsedAvailable = !used_.empty();
  }
  snap.InViewCount = static_cast<int>(snap.InView.size());
  snap.UsedCount = static_cast<int>(snap.Used.size());
  return snap;
}

}  // namespace tervik::receiver
