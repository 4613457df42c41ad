#include "tervik/receiver/satellite_tracker.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "tervik/base/strconv.h"
#include "tervik/base/strings.h"
#include "tervik/protocol/nmea/gsa.h"
#include "tervik/protocol/nmea/gsv.h"
#include "tervik/protocol/nmea/sentence.h"
#include "tervik/protocol/rtcm/bits.h"
#include "tervik/protocol/rtcm/msm.h"

namespace tervik::receiver {
namespace {

constexpr Duration kDefaultMaxAge = std::chrono::seconds(5);

std::string_view constellationOf(std::string_view talker, std::string_view systemID) {
  if (!systemID.empty()) {
    if (systemID == "1") return "GPS";
    if (systemID == "2") return "GLO";
    if (systemID == "3") return "GAL";
    if (systemID == "4") return "BDS";
    if (systemID == "5") return "QZSS";
    if (systemID == "6") return "NavIC";
    return "";
  }
  if (talker == "GP") return "GPS";
  if (talker == "GL") return "GLO";
  if (talker == "GA") return "GAL";
  if (talker == "GB" || talker == "BD") return "BDS";
  if (talker == "GQ") return "QZSS";
  if (talker == "GI") return "NavIC";
  return "";
}

// NMEA 4.x numbering of a GN talker without a system ID.
std::string_view constellationByNumber(int raw) {
  if (raw >= 65 && raw <= 96) return "GLO";
  if (raw >= 120 && raw <= 158) return "SBAS";
  if (raw >= 193 && raw <= 200) return "QZSS";
  if (raw >= 203 && raw <= 263) return "BDS";
  if (raw >= 301 && raw <= 336) return "GAL";
  if (raw >= 401 && raw <= 414) return "NavIC";
  return "";
}

// The renumbered ID when it lies in the constellation's range.
std::optional<int> placeID(std::string_view c, int raw, int id) {
  auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
  if (c == "GPS") return in(raw, 1, 32) ? std::optional(id) : std::nullopt;
  if (c == "GLO") id = in(raw, 65, 96) ? raw - 64 : id;
  else if (c == "BDS") id = in(raw, 201, 263) ? raw - 200 : id;
  else if (c == "GAL") id = in(raw, 301, 336) ? raw - 300 : id;
  else if (c == "NavIC") id = in(raw, 401, 414) ? raw - 400 : id;
  else if (c == "QZSS") id = in(raw, 1, 10) ? raw + 192 : id;
  const bool valid = (c == "GLO" && in(id, 1, 32)) || (c == "BDS" && in(id, 1, 63)) ||
                     (c == "GAL" && in(id, 1, 36)) || (c == "NavIC" && in(id, 1, 14)) ||
                     (c == "QZSS" && in(id, 193, 202)) || (c == "SBAS" && in(id, 120, 158));
  return valid ? std::optional(id) : std::nullopt;
}

bool isTrackedMSM(int number) {
  const int level = number % 10;
  return number >= 1074 && number <= 1137 && level >= 4 && level <= 7;
}

bool older(const Time& now, const Time& at, Duration maxAge) { return now.Sub(at) > maxAge; }

// A satellite number field of GSV or GSA: an integer 1-999.
std::optional<int> satelliteNumber(std::string_view field) {
  auto v = Atoi(field);
  if (!v || *v < 1 || *v > 999) return std::nullopt;
  return *v;
}

}  // namespace

Satellite NormalizeNMEASatellite(std::string_view talker, std::string_view systemID, int raw) {
  std::string_view c = constellationOf(talker, systemID);
  int id = raw;
  if (c == "GPS" && raw >= 33 && raw <= 64) {
    c = "SBAS";
    id = raw + 87;
  } else if (c == "GPS" && raw >= 120 && raw <= 158) {
    c = "SBAS";
  }
  if (c.empty() && systemID.empty() && talker == "GN") c = constellationByNumber(raw);
  Satellite s{.RawID = raw, .Talker = std::string(talker), .SystemID = std::string(systemID)};
  std::optional<int> placed = c.empty() ? std::nullopt : placeID(c, raw, id);
  if (placed) {
    s.Constellation = std::string(c);
    s.ID = *placed;
    s.Key = fmt::format("{}:{}", c, *placed);
  } else {
    s.ID = raw;
    s.Key = fmt::format("unknown:{}:{}:{}", talker, systemID, raw);
  }
  return s;
}

Satellite NormalizeMSMSatellite(std::string_view constellation, int number) {
  int id = number;
  if (constellation == "QZSS") id += 192;
  if (constellation == "SBAS") id += 119;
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
  if (o.MaxAge == Duration::zero()) o.MaxAge = kDefaultMaxAge;
  std::unique_ptr<SatelliteTracker> t(new SatelliteTracker(o));
  t->Reset();
  return t;
}

void SatelliteTracker::Reset() {
  std::lock_guard lock(mu_);
  resetLocked();
}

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
  if (opts_.Source != Protocol::NMEA) return;
  std::lock_guard lock(mu_);
  invalidateLocked();
}

void SatelliteTracker::invalidateLocked() {
  gsaPending_.clear();
  gsaInvalid_ = true;
  pending_.clear();
}

Error SatelliteTracker::Update(const Frame& frame) { return update(frame, nullptr); }

Error SatelliteTracker::Update(const Frame& frame, const Result<rtcm::MSMMessage>& msm) {
  return update(frame, &msm);
}

Error SatelliteTracker::update(const Frame& frame, const Result<rtcm::MSMMessage>* msm) {
  if (frame.Protocol != opts_.Source) return {};
  const Time now = frame.Timestamp.IsZero() ? Time::Now() : frame.Timestamp;
  std::lock_guard lock(mu_);
  expire(now);
  gsaCompleted_ = false;
  Error err = opts_.Source == Protocol::RTCM ? updateRTCM(frame, now, msm) : updateNMEA(frame, now);
  if (err && opts_.Source == Protocol::NMEA) {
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

Error SatelliteTracker::updateRTCM(const Frame& frame, const Time& now, const Result<rtcm::MSMMessage>* parsed) {
  if (frame.Data.size() < 5) return Error::New("satellites: short RTCM");
  const int number = static_cast<int>(rtcm::GetBitU(frame.Data, 24, 12));
  if (!isTrackedMSM(number)) return {};
  Result<rtcm::MSMMessage> own;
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
  if (hasStation_ && station_ != msm->StationID) return Error::New("satellites: different RTCM station");
  station_ = msm->StationID;
  hasStation_ = true;
  group& g = view_[msm->Constellation];
  if (g.at.IsZero() || g.epoch != msm->RawEpoch || g.iod != msm->IssueOfData) {
    g = group{.epoch = msm->RawEpoch, .iod = msm->IssueOfData};
  }
  for (const rtcm::MSMSatellite& sat : msm->Satellites) {
    Satellite s = NormalizeMSMSatellite(msm->Constellation, sat.SatelliteID);
    g.sats.insert_or_assign(s.Key, std::move(s));
  }
  g.at = now;
  return {};
}

Error SatelliteTracker::updateNMEA(const Frame& frame, const Time& now) {
  if (frame.NMEAErrors != nmeaErrors_) {
    // The decoder refused something since the previous frame: a sentence of a round may be lost.
    nmeaErrors_ = frame.NMEAErrors;
    invalidateLocked();
  }
  std::string_view line =
      TrimSpace(std::string_view(reinterpret_cast<const char*>(frame.Data.data()), frame.Data.size()));
  // Every NMEA sentence passes here and most are neither GSA nor GSV: the type is read without
  // splitting the fields, and only a sentence that does not parse is parsed for its error.
  const std::optional<std::string_view> type = nmea::SentenceType(line);
  if (!type) return nmea::ParseNMEA(line).err;
  const std::size_t star = line.rfind('*');
  if (star == std::string_view::npos || star + 3 != line.size()) {
    return Error::New("satellites: checksum required");
  }
  const bool fiveChars = type->size() == 5;
  if (fiveChars && type->ends_with("GSA")) return updateGSA(line, now);
  (void)completeGSA();
  gsaCompleted_ = true;
  if (fiveChars && type->ends_with("GSV")) return updateGSV(line, now);
  return {};
}

Error SatelliteTracker::updateGSA(std::string_view line, const Time& now) {
  auto gsa = nmea::ParseGSA(line);
  if (!gsa) return gsa.error();
  if (gsa->Mode2 < 1 || gsa->Mode2 > 3) return Error::New("satellites: invalid GSA mode");
  if (gsa->SystemID.size() > 1) return Error::New("satellites: invalid GSA system");
  std::vector<Satellite> sats;
  for (const std::string& field : gsa->SatIDs) {
    std::optional<int> raw = satelliteNumber(field);
    if (!raw) return Error::New("satellites: invalid GSA ID");
    sats.push_back(NormalizeNMEASatellite(gsa->Talker, gsa->SystemID, *raw));
  }
  group& g = gsaPending_[gsa->Talker + ":" + gsa->SystemID];
  if (gsa->Mode2 == 1) g.sats.clear();
  else
    for (Satellite& s : sats) g.sats.insert_or_assign(s.Key, std::move(s));
  g.at = now;
  return {};
}

Error SatelliteTracker::completeGSA() {
  Error err;
  if (gsaInvalid_) {
    err = Error::New("satellites: incomplete GSA round");
  } else if (!gsaPending_.empty()) {
    Time latest;
    for (const auto& [key, g] : gsaPending_) {
      if (latest.IsZero() || g.at.After(latest)) latest = g.at;
    }
    for (auto& [key, g] : gsaPending_) g.at = latest;
    used_ = std::move(gsaPending_);
  }
  gsaPending_.clear();
  gsaInvalid_ = false;
  return err;
}

Error SatelliteTracker::updateGSV(std::string_view line, const Time& now) {
  auto gsv = nmea::ParseGSV(line);
  if (!gsv) return gsv.error();
  nmea::ParsedSentence parsed = nmea::ParseNMEA(line);
  const std::vector<std::string>& f = parsed.sentence.Fields;
  auto total = Atoi(f[0]);
  auto number = Atoi(f[1]);
  auto count = Atoi(f[2]);
  if (!total || !number || !count) return Error::New("satellites: invalid GSV header");
  const std::size_t rest = f.size() - 3;
  if (rest % 4 > 1 || rest / 4 > 4 || *total < 1 || *total > 64 || *number < 1 ||
      *number > *total || *count < 0 || *count > 256 || gsv->SignalID.size() > 1) {
    return Error::New("satellites: invalid GSV layout");
  }
  const std::string key = gsv->Talker + ":" + gsv->SignalID;
  if (*number == 1) pending_[key] = gsvRound{.total = *total, .next = 1, .count = *count};
  auto it = pending_.find(key);
  if (it == pending_.end() || it->second.next != *number || it->second.total != *total ||
      it->second.count != *count) {
    if (it != pending_.end()) pending_.erase(it);
    return Error::New("satellites: incomplete GSV round");
  }
  gsvRound& round = it->second;
  for (std::size_t i = 0; i + 4 <= rest; i += 4) {
    std::optional<int> raw = satelliteNumber(f[3 + i]);
    if (!raw) {
      pending_.erase(it);
      return Error::New("satellites: invalid GSV ID");
    }
    Satellite s = NormalizeNMEASatellite(gsv->Talker, "", *raw);
    if (round.sats.sats.contains(s.Key)) {
      pending_.erase(it);
      return Error::New("satellites: duplicate GSV satellite");
    }
    round.sats.sats.emplace(s.Key, std::move(s));
  }
  if (*number < round.total) {
    round.sats.at = now;
    ++round.next;
    return {};
  }
  group done = std::move(round.sats);
  const int announced = round.count;
  pending_.erase(it);
  if (static_cast<int>(done.sats.size()) != announced) return Error::New("satellites: GSV count mismatch");
  done.at = now;
  view_[key] = std::move(done);
  return {};
}

void SatelliteTracker::expire(const Time& now) {
  const Duration maxAge = opts_.MaxAge;
  for (const auto& [key, g] : gsaPending_) {
    if (older(now, g.at, maxAge)) {
      gsaPending_.clear();
      gsaInvalid_ = true;
      break;
    }
  }
  std::erase_if(view_, [&](const auto& e) { return older(now, e.second.at, maxAge); });
  std::erase_if(used_, [&](const auto& e) { return older(now, e.second.at, maxAge); });
  std::erase_if(pending_, [&](const auto& e) { return older(now, e.second.sats.at, maxAge); });
}

namespace {

std::vector<Satellite> merged(const auto& groups) {
  std::map<std::string, Satellite> byKey;
  for (const auto& [key, g] : groups) {
    for (const auto& [satKey, s] : g.sats) byKey.insert_or_assign(satKey, s);
  }
  std::vector<Satellite> out;
  out.reserve(byKey.size());
  for (auto& [key, s] : byKey) out.push_back(std::move(s));
  std::sort(out.begin(), out.end(), [](const Satellite& a, const Satellite& b) {
    return std::tie(a.Constellation, a.ID, a.Key) < std::tie(b.Constellation, b.ID, b.Key);
  });
  return out;
}

}  // namespace

SatelliteSnapshot SatelliteTracker::Snapshot(Time now) {
  if (now.IsZero()) now = Time::Now();
  std::lock_guard lock(mu_);
  expire(now);
  SatelliteSnapshot snap{.Source = opts_.Source, .StationID = station_, .HasStationID = hasStation_};
  snap.InView = merged(view_);
  snap.InViewAvailable = !view_.empty();
  if (opts_.Source == Protocol::RTCM) {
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
