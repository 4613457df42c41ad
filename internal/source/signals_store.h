// The session's signal store: the latest signal rows per source (complete NMEA GSV cycles and
// RTCM observation epochs), the three satellite trackers that say which satellites are in view
// and used, and the snapshot the window polls. Not locked itself: the session calls it under its
// lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/source/message_log.h"
#include "internal/source/signals.h"
#include "tervik/base/time.h"
#include "tervik/protocol/rtcm/parser.h"
#include "tervik/receiver/frame.h"
#include "tervik/receiver/satellite_tracker.h"

namespace korvex::source {

class signalStore {
 public:
  signalStore();

  // Called for every row stored (dataset loading installs one; live sessions have none).
  std::function<void(const Signal&)> observe;

  // Feeds the frame to the trackers. False when the decoder counted new NMEA errors since the
  // previous frame or the in-view tracker refused the frame.
  bool update(const tervik::receiver::Frame& frame);

  // Discards the NMEA trackers' rounds in progress.
  void invalidate();

  // Discards the GSV cycles in progress; published rows stay.
  void clearPending() { pending_.clear(); }

  // One checked GSV sentence of `talker`; a complete cycle replaces the rows of its key.
  void gsv(std::string_view line, std::string_view talker, const tervik::Time& now);

  // The rows of one decoded RTCM message (1004, MSM4-7); other values add nothing.
  void rtcm(const tervik::rtcm::RTCMMessage& message, const RTCMValue& decoded, const tervik::Time& now);

  // The rows of the current inventory's source with their labels, and the inventory.
  std::pair<std::vector<Signal>, tervik::receiver::SatelliteSnapshot> snapshot(const tervik::Time& now);

  // The latest row per identity, NMEA rows matched against the NMEA inventory, ordered by
  // source, system, ID and satellite.
  std::vector<Signal> rows(const tervik::Time& now);

  // The NMEA inventory alone: in view from GSV, used from GSA. It is the snapshot's inventory
  // whenever it has satellites in view.
  tervik::receiver::SatelliteSnapshot nmeaInventory(const tervik::Time& now);

 private:
  struct batch {
    std::uint32_t epoch = 0;
    tervik::Time at{};
    std::map<std::string, Signal> rows{};
  };
  struct gsvCycle {
    int total = 0;
    int next = 0;
    tervik::Time at{};
    std::vector<Signal> rows{};
  };

  void prune(const tervik::Time& now);
  void store(const std::string& key, std::uint32_t epoch, std::vector<Signal> rows, const tervik::Time& now);
  void emit(const Signal& row) const;

  std::unique_ptr<tervik::receiver::SatelliteTracker> view_;
  std::unique_ptr<tervik::receiver::SatelliteTracker> used_;
  std::unique_ptr<tervik::receiver::SatelliteTracker> rtcm_;
  std::uint64_t nmeaErrors_ = 0;
  std::map<std::string, batch> batches_;
  std::map<std::string, gsvCycle> pending_;
};

}  // namespace korvex::source
