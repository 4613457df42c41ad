// The live session: one connection to a receiver seen from the application. It consumes every
// frame of the receiver through one subscription and accumulates what the windows and reports
// show: counters, a bounded ring of projected positions, the latest position with its UTC date,
// a ring of decoded log lines, per-type message counts and the signal store. Readers never wait
// on the device: they take snapshots, copied under the session lock.
//
// The session coordinates parts that keep their own state under their own locks: the correction
// stream (correctionLink), the raw recording (sessionRecording) and the message configuration
// transaction (messageConfiguration). Lock order: correction link, then session; the recording's
// and the message configuration's locks are never held while another is taken.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "internal/applog/log.h"
#include "internal/model/geodetic.h"
#include "internal/model/origin.h"
#include "internal/model/plot_options.h"
#include "internal/model/point.h"
#include "internal/model/ring.h"
#include "internal/source/correction_config.h"
#include "internal/source/correction_link.h"
#include "internal/source/correction_status.h"
#include "internal/source/log_lines.h"
#include "internal/source/message_config.h"
#include "internal/source/signals.h"
#include "internal/source/signals_store.h"
#include "internal/source/session_logging.h"
#include "internal/source/session_recording.h"
#include "internal/source/utc_clock.h"
#include "tervik/base/context.h"
#include "tervik/base/io.h"
#include "tervik/base/signal.h"
#include "tervik/base/time.h"
#include "tervik/protocol/rtcm/msm.h"
#include "tervik/protocol/nmea/sentence.h"
#include "tervik/protocol/rtcm/parser.h"
#include "tervik/receiver/message_type_tracker.h"
#include "tervik/receiver/receiver.h"
#include "tervik/receiver/satellite_tracker.h"

namespace korvex::source {

// Session counters, copied out by snapshots.
struct Stats {
  std::uint64_t Bytes = 0;        // read from the link
  std::uint64_t Sentences = 0;    // NMEA sentences with a valid checksum
  std::uint64_t Invalid = 0;      // NMEA sentences that failed the checksum check
  std::uint64_t Rejected = 0;     // not counted by live sessions
  std::uint64_t Positions = 0;    // positions added to the ring
  std::uint64_t UnusableGGA = 0;  // GGA sentences not plotted
  // Per NMEA address field ("GNGGA"), per RTCM message ("RTCM 1077"), per ALS frame ("BXF 01C2").
  std::map<std::string, std::uint64_t> Types;
  std::string LastUTC;      // time field of the latest GGA that parsed
  tervik::Time LastData;    // local time of the latest read that returned bytes
  int Quality = 0;          // of the latest GGA that parsed
  int Satellites = 0;       // of the latest GGA that parsed
  std::string Error;        // the receiver's stop reason, once the session has ended
  bool Connected = false;   // from the start of the session until its read task ends
  std::uint64_t RTCM = 0;   // RTCM messages parsed
  std::uint64_t BXF = 0;    // ALS frames received
  std::uint64_t Dropped = 0;  // frames the session's subscription dropped
};

// The latest usable GGA position.
struct LivePosition {
  double Latitude = 0;
  double Longitude = 0;
  double AltitudeMSL = 0;
  int Quality = 0;
  int Satellites = 0;
  std::string UTC;          // GGA time field as received (hhmmss.ss)
  tervik::Time UTCDate;     // full UTC date-time when a date is known
  tervik::Time ReceivedAt;  // local time of the frame that carried the GGA

  // "hh:mm:ss.cc", preceded by "yy-mm-dd " when the date is known.
  std::string UTCText() const { return source::UTCText(UTC, UTCDate); }
};

// Age after which a live position no longer refines the date, and after which the date anchor
// is dropped.
inline constexpr tervik::Duration LivePositionTimeout = std::chrono::seconds(5);

// What PlotSnapshot hands out.
struct PlotData {
  std::vector<model::Point> points;  // oldest first
  Stats stats;
  std::uint64_t revision = 0;
};

class Session {
 public:
  ~Session();  // Close()
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Ends the session (stops the receiver, which closes the link) and waits until its read task
  // has finished. The data stay readable.
  void Close();

  // The stats and, unless `revision` is the current plot revision, the ring's points (oldest
  // first) in `buffer`'s storage when it fits. Without a revision the points are always copied.
  PlotData PlotSnapshot(std::vector<model::Point> buffer, std::optional<std::uint64_t> revision);

  // PlotSnapshot with no buffer and no revision.
  PlotData Snapshot();

  // Validates and applies plot options (ring capacity); the stored points are kept.
  tervik::Error SetPlotOptions(const model::PlotOptions& options);

  // The latest position while connected; all zero afterwards.
  source::LivePosition LivePosition();

  // The geodetic position of the newest plotted point, while connected and with a fix.
  std::optional<model::Geodetic> LatestPosition();

  // Log lines from `after` (a previous call's `next`, 0 at first) to the newest, at most the
  // last 1,000; `next` is the number of lines ever logged.
  std::vector<std::string> LogSince(std::uint64_t after, std::uint64_t& next);

  // Per-type message counts, ordered by protocol, identifier and name; empty before the first
  // frame.
  std::vector<tervik::receiver::MessageTypeInfo> MessageTypes();

  // True while the read task runs and the session has not been ended.
  bool Connected();

  // Signals (signalStore) and message configuration (messageConfiguration).
  // The signal rows of the current inventory's source, labelled, and the inventory: NMEA when a
  // GSV round is in view, else the RTCM trackers' (or the legacy observations') station.
  std::pair<std::vector<Signal>, tervik::receiver::SatelliteSnapshot> SignalSnapshot();

  // The names of the configurable messages seen in the stream.
  std::set<std::string> ObservedMessages();

  // Polls all configurable rates (`poll`; settings and save ignored), or sets `settings` in order
  // and then, with `save`, stores the configuration. Each command waits at most 2 s; a receiver
  // that does not answer stops the link. Results gathered before an error stay. Errors:
  // "connect the device first", "message configuration already running", "invalid or duplicate
  // message %s", "Poll %s: %w", "Set %s: %w", "Save to flash: %w".
  MessageResult ConfigureMessages(const std::vector<MessageSetting>& settings, bool poll, bool save);

  // Corrections (correctionLink): one correction stream at a time, forwarded to the receiver.
  // Where correction events are recorded from now on (module "Correction"); none: nowhere. The
  // log must outlive the session.
  void SetApplicationLog(applog::Log* log);

  // Validates `config` and starts forwarding its stream to the receiver on a task of its own.
  // Errors: the validation sentence, "Connect the device first", "Correction is already active".
  tervik::Error StartCorrections(const CorrectionConfig& config);

  // Asks a running stream to stop ("Stopping", then "Stopped"); does not wait.
  void StopCorrections();

  // The correction status (GGA statistics live) and a copy of the correction log.
  CorrectionData CorrectionSnapshot();

  // Raw recording of the link (sessionRecording). Starts recording into new files:
  // `correctionPath` empty records device frames only, equal to `devicePath` records corrections
  // into the device file, otherwise into a separate file. Errors: "connect the device first",
  // "recording already running or stopping", "missing recording target", file creation errors
  // (an existing file is never overwritten) and the recording's start errors.
  tervik::Error StartLogging(const std::string& devicePath, const std::string& correctionPath);

  // Stops the recording and waits (at most 5 s) until its files are synced and closed; returns
  // its final error. Success when nothing was recorded.
  tervik::Error StopLogging();

  // The state of the current or last recording; all zero when there was none.
  LoggingStatus LoggingSnapshot();

  // Whether a recording is running and not asked to stop.
  bool IsLogging();

 private:
  friend std::unique_ptr<Session> startSession(std::unique_ptr<tervik::ReadWriteCloser> link);
  friend class Replay;  // feeds a session built without a link (replay.cpp)
  class countedDevice;

  Session();
  void readTask();
  // What readRTCM made of a frame: whether it is one whole RTCM message (now in rtcmMessage_),
  // and the parse of an MSM4-7 (in msm_), which stays valid until the next frame is read.
  struct rtcmRead {
    bool whole = false;
    const tervik::Result<tervik::rtcm::MSMMessage>* msm = nullptr;
  };
  void acceptFrame(const tervik::receiver::Frame& frame) { acceptFrame(frame, readRTCM(frame)); }
  // Digests a frame that readRTCM has just read.
  void acceptFrame(const tervik::receiver::Frame& frame, rtcmRead rtcm);
  // A frame from the decoder is one whole RTCM message: it is taken as it is, and an MSM4-7 is
  // parsed once for the tracker, the signal store, the log line and a replay's clock.
  rtcmRead readRTCM(const tervik::receiver::Frame& frame);
  bool takeRTCM(const tervik::receiver::Frame& frame);  // into rtcmMessage_
  void handleRTCM(const tervik::rtcm::RTCMMessage& message, const tervik::Result<tervik::rtcm::MSMMessage>* msm,
                  const tervik::Time& now);
  // `line` is the sentence without surrounding white space, `split` its SplitSentence.
  void handleNMEA(std::string_view line, const tervik::nmea::SentenceView& split, const tervik::Time& now);
  void handleGGA(std::string_view line, std::string_view talker, const tervik::Time& now);
  Stats statsLocked() const;  // stats_ with the link counters

  sessionRecording recording_;

  std::mutex mu_;
  std::optional<tervik::receiver::MessageTypeTracker> messageTypes_;
  std::shared_ptr<tervik::receiver::Receiver> receiver_;
  std::optional<tervik::receiver::Subscription> subscription_;
  tervik::Context ctx_;
  tervik::CancelFunc cancel_;
  Stats stats_;  // Bytes and LastData live in the atomics below
  std::atomic<std::uint64_t> bytes_{0};
  std::atomic<std::int64_t> lastDataNs_{0};  // Unix ns of the latest read with bytes; 0: none
  source::LivePosition livePosition_;
  tervik::Time positionAnchor_;
  tervik::Time positionAnchorReceived_;
  model::Ring ring_;
  std::optional<model::Origin> origin_;
  model::PlotOptions plotOptions_;
  std::uint64_t plotRevision_ = 0;
  UTCClock clock_;
  std::string positionTalker_;
  tervik::rtcm::Parser rtcmParser_;
  tervik::rtcm::RTCMMessage rtcmMessage_;  // the latest whole frame's message; its storage is reused
  tervik::Result<tervik::rtcm::MSMMessage> msm_;  // readRTCM's latest MSM parse
  tervik::nmea::SentenceView nmeaSplit_;   // the latest sentence split, shared by its consumers
  tervik::Signal done_;
  logLines logs_;
  std::jthread reader_;

  // Guarded by mu_: fed with every frame together with the counters it shares with them.
  signalStore signals_;
  correctionLink corrections_;  // declared after what its log callback uses
  messageConfiguration messages_;
};

// Starts a session on an open link, which it owns from now on and closes when it ends.
std::unique_ptr<Session> startSession(std::unique_ptr<tervik::ReadWriteCloser> link);

}  // namespace korvex::source
