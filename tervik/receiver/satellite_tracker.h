// Which satellites are in view and which are used in the solution, from a stream of frames.
//
// An NMEA tracker takes GSV rounds (in view, per talker and signal ID) and GSA rounds (used, per
// talker and system ID); an RTCM tracker takes the satellites of the MSM4-7 headers of the latest
// epoch per constellation as both in view and used. Every satellite is keyed by constellation and
// number ("GPS:5", "QZSS:193"), so one satellite reported by several talkers, signals or messages
// counts once. Only complete, consistent rounds are published; any NMEA error discards the rounds
// in progress. Published sets expire after MaxAge.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tervik/base/duration.h"
#include "tervik/base/error.h"
#include "tervik/base/time.h"
#include "tervik/protocol/nmea/gsa.h"
#include "tervik/protocol/nmea/gsv.h"
#include "tervik/protocol/nmea/sentence.h"
#include "tervik/protocol/rtcm/msm.h"
#include "tervik/receiver/frame.h"

namespace tervik::receiver {

struct SatelliteOptions {
  receiver::Protocol Source = receiver::Protocol::Any;  // NMEA or RTCM
  Duration MaxAge{};                                    // 0 means 5 s
  std::optional<std::uint16_t> StationID{};               // RTCM: only this station (0-4095)
};

struct Satellite {
  std::string Key{};            // "GPS:5", or "unknown:<talker>:<system ID>:<raw>"
  std::string Constellation{};  // GPS, GLO, GAL, BDS, QZSS, SBAS, NavIC; empty when unknown
  int ID = 0;                 // normalised number (QZSS 193-202, SBAS 120-158, others from 1)
  int RawID = 0;              // as transmitted
  std::string Talker{};         // NMEA talker; empty for RTCM
  std::string SystemID{};       // GSA system ID; empty otherwise

  friend bool operator==(const Satellite&, const Satellite&) = default;
};

struct SatelliteSnapshot {
  receiver::Protocol Source = receiver::Protocol::Any;
  std::vector<Satellite> InView{};  // by constellation, ID, key
  std::vector<Satellite> Used{};    // RTCM: a copy of InView
  int InViewCount = 0;
  int UsedCount = 0;
  bool InViewAvailable = false;  // a set exists (it may be empty)
  bool UsedAvailable = false;
  std::uint16_t StationID = 0;
  bool HasStationID = false;
};

class SatelliteTracker {
 public:
  // Errors: "satellites: select NMEA or RTCM", "satellites: negative duration",
  // "satellites: invalid station".
  static Result<std::unique_ptr<SatelliteTracker>> New(const SatelliteOptions& opts);

  // Feeds one frame; frames of another protocol than Source are ignored. Every problem comes
  // back as an error beginning with "satellites: " (or the parser's own error); the tracker
  // keeps working. An NMEA error also discards the rounds in progress.
  Error Update(const Frame& frame);

  // Update of an RTCM frame whose MSM4-7 message the caller has parsed already: `msm` is what
  // rtcm::ParseMSM gives for the frame's bytes. A consumer that needs the parse itself saves the
  // tracker a second one.
  Error Update(const Frame& frame, const Result<rtcm::MSMMessage>& msm);

  // Update of an NMEA frame whose sentence the caller has split already: `sentence` is what
  // nmea::SplitSentence gives for the frame's text without its surrounding white space (a split
  // that failed included). Several trackers fed the same frames can share one split this way;
  // the answer and the sets are those of Update(frame).
  Error Update(const Frame& frame, const nmea::SentenceView& sentence);

  // Drops what is older than MaxAge at `now` (the current time when zero) and lists the sets.
  SatelliteSnapshot Snapshot(Time now = {});

  // Empties everything and restores the configured station.
  void Reset();

  // NMEA: discards the GSV and GSA rounds in progress and marks the GSA round damaged.
  void InvalidateNMEA();

 private:
  // A satellite between snapshots: the numbers its Satellite is made of, the texts left out.
  struct tracked {
    std::uint64_t key = 0;  // equal exactly when the Satellite keys are
    std::uint16_t id = 0;
    std::uint16_t raw = 0;
    std::uint8_t constellation = 0;  // 0 when unknown
    bool hasTalker = false;          // NMEA: always, with two characters
    char talker[2]{};
    bool hasSystem = false;
    char system = 0;
  };
  // The satellites of one talker and signal or system (NMEA) or of one constellation (RTCM).
  // The groups of a set are kept in the order of their keys, which decides the Satellite a
  // snapshot shows when several groups have the same satellite.
  struct group {
    std::string key{};  // "GP:1", "GN:", "GPS"
    std::vector<tracked> sats{};
    Time at{};
    std::uint32_t epoch = 0;
    std::uint8_t iod = 0;
  };
  struct gsvRound : group {
    int total = 0;
    int next = 0;
    int count = 0;
  };

  explicit SatelliteTracker(const SatelliteOptions& opts) : opts_(opts) {}
  Error update(const Frame& frame, const Result<rtcm::MSMMessage>* msm, const nmea::SentenceView* sentence);
  Error updateRTCM(const Frame& frame, const Time& now, const Result<rtcm::MSMMessage>* msm);
  Error updateNMEA(const Frame& frame, const Time& now, const nmea::SentenceView* sentence);
  Error updateGSA(const nmea::SentenceView& sentence, const Time& now);
  Error completeGSA();
  Error updateGSV(const nmea::SentenceView& sentence, const Time& now);
  static tracked nmeaSatellite(std::string_view talker, std::string_view systemID, int raw);
  static Satellite satelliteOf(const tracked& t);
  static std::vector<Satellite> merged(const std::vector<group>& groups);
  void invalidateLocked();
  void expire(const Time& now);
  void resetLocked();

  std::mutex mu_;
  const SatelliteOptions opts_;
  std::vector<group> view_;
  std::vector<group> used_;
  std::vector<gsvRound> pending_;
  std::vector<group> gsaPending_;
  // Scratch of one update, kept for its storage.
  nmea::SentenceView split_;
  nmea::GSVView gsv_;
  nmea::GSAView gsa_;
  std::vector<tracked> gsaSats_;
  bool gsaInvalid_ = false;
  bool gsaCompleted_ = false;  // the frame being fed has closed the GSA round
  std::uint64_t nmeaErrors_ = 0;
  std::uint16_t station_ = 0;
  bool hasStation_ = false;
};

// A satellite of an NMEA sentence: constellation from the system ID or the talker, SBAS and
// NMEA 4.x numbering placed, and the range checked; out-of-range numbers get an "unknown:" key.
Satellite NormalizeNMEASatellite(std::string_view talker, std::string_view systemID, int raw);

// A satellite of an MSM satellite mask (`number` is the 1-based slot).
Satellite NormalizeMSMSatellite(std::string_view constellation, int number);

}  // namespace tervik::receiver
