// The session's signal store: the latest signal rows per source (complete NMEA GSV cycles and
// RTCM observation epochs), the three satellite trackers that say which satellites are in view
// and used, and the snapshot the window polls. Not locked itself: the session calls it under its
// lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/source/message_log.h"
#include "internal/source/signals.h"
#include "tervik/base/function_ref.h"
#include "tervik/base/time.h"
#include "tervik/protocol/nmea/gsv.h"
#include "tervik/protocol/nmea/sentence.h"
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

  // update() of an RTCM frame whose MSM4-7 message the caller has parsed (`msm`: what
  // ParseMSM gives for the frame's bytes), so that the tracker need not parse it again.
  bool update(const tervik::receiver::Frame& frame, const tervik::Result<tervik::rtcm::MSMMessage>& msm);

  // update() of an NMEA frame whose text, without its surrounding white space, the caller has
  // split with nmea::SplitSentence (a failed split included), so that the trackers share it.
  bool update(const tervik::receiver::Frame& frame, const tervik::nmea::SentenceView& sentence);

  // Discards the NMEA trackers' rounds in progress.
  void invalidate();

  // Discards the GSV cycles in progress; published rows stay.
  void clearPending() { pending_.clear(); }

  // One checked GSV sentence of `talker`; a complete cycle replaces the rows of its key.
  void gsv(std::string_view line, std::string_view talker, const tervik::Time& now);
  // gsv() of a sentence the caller has split with nmea::SplitSentence.
  void gsv(const tervik::nmea::SentenceView& sentence, std::string_view talker, const tervik::Time& now);

  // The rows of one decoded RTCM message (1004, MSM4-7); other values add nothing.
  void rtcm(const tervik::rtcm::RTCMMessage& message, const RTCMValue& decoded, const tervik::Time& now);

  // Whether rtcm() stores rows for messages of this number; for the others it only drops what
  // has aged.
  static bool storesRows(int messageType);

  // Drops batches older than 30 s and GSV cycles older than 5 s at `now`.
  void prune(const tervik::Time& now);

  // The rows of the current inventory's source with their labels, and the inventory.
  std::pair<std::vector<Signal>, tervik::receiver::SatelliteSnapshot> snapshot(const tervik::Time& now);

  // The latest row per identity, NMEA rows matched against the NMEA inventory, ordered by
  // source, system, ID and satellite.
  std::vector<Signal> rows(const tervik::Time& now);

  // The NMEA inventory alone: in view from GSV, used from GSA. It is the snapshot's inventory
  // whenever it has satellites in view.
  tervik::receiver::SatelliteSnapshot nmeaInventory(const tervik::Time& now);

 private:
  // An RTCM row as a batch keeps it: only what differs between the rows of one message. The
  // rows' texts are written when the rows are read, a few times a second, rather than for
  // every cell of every message.
  // What tells the rows of one batch apart, as their satellite and ID texts do.
  struct rowKey {
    int satellite = 0;
    bool legacy = false;
    int signal = 0;
    friend auto operator<=>(const rowKey&, const rowKey&) = default;
  };
  struct rtcmRow {
    int satellite = 0;
    int signal = 0;       // MSM signal number; legacy rows 1 (L1) or 2 (L2)
    bool legacy = false;  // a 1004 row
    std::uint8_t signalID = 0;  // rows of the light MSM parse: the cell's signal, code and band
    std::string code{};
    std::string band{};
    double cnr = 0;
    bool valid = false;
    tervik::Time updated{};

    // Every field but the time for a row of `satellite` on `signal`, usable when `cnr` is.
    void set(int satellite, int signal, bool legacy, double cnr);
    rowKey key() const { return {satellite, legacy, signal}; }
  };
  struct batch {
    std::uint32_t epoch = 0;
    tervik::Time at{};
    std::vector<Signal> rows{};  // NMEA batches: one row per satellite, ordered by its text
    // RTCM batches: the source and system every row shares, and the rows: the first `count`
    // cells, ordered by key(); the cells after them are spare storage.
    std::string source{};
    std::string system{};
    std::vector<rtcmRow> cells{};
    std::size_t count = 0;
  };
  struct gsvCycle {
    int total = 0;
    int next = 0;
    tervik::Time at{};
    std::vector<Signal> rows{};
  };

  // Replaces or extends the rows of the message's batch with `count` rows, row i written by
  // `fill(i, row)` into storage that may hold an earlier row.
  void store(const tervik::rtcm::RTCMMessage& message, std::string_view system, std::uint32_t epoch,
             std::size_t count, const tervik::Time& now, tervik::FunctionRef<void(std::size_t, rtcmRow&)> fill);
  void emit(const Signal& row) const;
  // The row as views show it, written into `out`'s storage.
  void writeSignal(const batch& b, const rtcmRow& row, Signal& out);
  static void touched(std::optional<tervik::Time>& since, const tervik::Time& at);

  std::unique_ptr<tervik::receiver::SatelliteTracker> view_;
  std::unique_ptr<tervik::receiver::SatelliteTracker> used_;
  std::unique_ptr<tervik::receiver::SatelliteTracker> rtcm_;
  std::uint64_t nmeaErrors_ = 0;
  std::map<std::string, batch> batches_;
  std::map<std::string, gsvCycle> pending_;
  // No entry of batches_ (pending_) is older than this; none when the map was found empty.
  std::optional<tervik::Time> batchesSince_;
  std::optional<tervik::Time> pendingSince_;

  // Storage reused from message to message by rtcm() and store().
  std::string source_;         // the station label of sourceStation_
  int sourceStation_ = -1;
  std::string id_;             // a row's ID
  std::string key_;            // a batch key
  Signal observed_;            // the row handed to observe
  tervik::nmea::SentenceView split_;  // gsv(line): the line split
  tervik::nmea::GSVView gsv_;         // the GSV sentence read
  std::vector<Signal> spareRows_;     // storage for the next GSV cycle's rows
};

}  // namespace korvex::source
