#include "internal/source/session.h"

#include <fmt/format.h>

#include "internal/source/message_log.h"
#include "tervik/base/strings.h"
#include "tervik/protocol/rtcm/bits.h"
#include "tervik/protocol/rtcm/crc24q.h"
#include "tervik/protocol/nmea/gga.h"

namespace korvex::source {
namespace {

using tervik::receiver::Frame;
using tervik::receiver::Protocol;

constexpr int kRingPoints = 10800;
constexpr int kSubscriptionFrames = 1024;
// The most frames the session's task takes from its queue at once.
constexpr std::size_t kBurstFrames = 256;

std::string_view frameText(const Frame& frame) {
  return {reinterpret_cast<const char*>(frame.Data.data()), frame.Data.size()};
}

bool isGSV(const Frame& frame) {
  return frame.Protocol == Protocol::NMEA && frame.Data.size() >= 6 && frameText(frame).substr(3, 3) == "GSV";
}

}  // namespace

// The link as the receiver sees it: every read that returns bytes is counted for the session's
// stats; writes and close pass through. The counters are atomics rather than stats fields under
// the session lock, so the receiver's read loop never waits while the session digests frames.
class Session::countedDevice : public tervik::ReadWriteCloser {
 public:
  countedDevice(Session& session, std::unique_ptr<tervik::ReadWriteCloser> link)
      : session_(session), link_(std::move(link)) {}

  tervik::IOResult Read(std::span<std::uint8_t> buf) override {
    tervik::IOResult r = link_->Read(buf);
    if (r.n > 0) {
      session_.lastDataNs_.store(tervik::Time::Now().UnixNano(), std::memory_order_relaxed);
      session_.bytes_.fetch_add(r.n, std::memory_order_relaxed);
    }
    return r;
  }
  tervik::IOResult Write(std::span<const std::uint8_t> data) override { return link_->Write(data); }
  tervik::Error Close() override { return link_->Close(); }

 private:
  Session& session_;
  std::unique_ptr<tervik::ReadWriteCloser> link_;
};

Session::Session()
    : ring_(model::NewRing(kRingPoints)),
      plotOptions_(model::DefaultPlotOptions()),
      corrections_([this](std::string line) {
        std::lock_guard lock(mu_);
        logs_.text(line);
      }) {}

Session::~Session() { Close(); }

std::unique_ptr<Session> startSession(std::unique_ptr<tervik::ReadWriteCloser> link) {
  std::unique_ptr<Session> s(new Session());
  std::tie(s->ctx_, s->cancel_) = tervik::WithCancel(tervik::Context::Background());
  s->stats_.Connected = true;
  s->receiver_ = tervik::receiver::Receiver::New(
      std::make_unique<Session::countedDevice>(*s, std::move(link)));
  // Neither can fail on a fresh receiver with these arguments; should one, Close still ends the
  // read task, through the receiver closing the subscription.
  auto sub = s->receiver_->Subscribe(Protocol::Any, kSubscriptionFrames);
  if (sub) s->subscription_.emplace(std::move(*sub));
  (void)s->receiver_->Start(s->ctx_);
  s->reader_ = std::jthread([session = s.get()] { session->readTask(); });
  return s;
}

void Session::readTask() {
  std::uint64_t seenDrops = 0;
  // Frames are taken a burst at a time, and each burst's frames go back into the queue's storage
  // when the next burst is taken: the receiver's task then frees them itself and takes their
  // memory again for the frames it makes.
  std::vector<Frame> burst(kBurstFrames);
  while (subscription_) {
    std::size_t n = subscription_->C().TryRecvSwap(burst);
    if (n == 0) {
      auto first = subscription_->C().Recv(tervik::Context::Background());
      if (!first) break;
      burst[0] = std::move(*first);
      n = 1 + subscription_->C().TryRecvSwap(std::span(burst).subspan(1));
    }
    // The burst is handled under one hold of the lock: one hand-over per burst instead of one
    // per frame keeps up with fast streams, and the burst's bound bounds how long snapshot
    // readers wait for the lock.
    std::lock_guard lock(mu_);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t drops = subscription_->Dropped();
      if (drops == seenDrops) {
        acceptFrame(burst[i]);
        continue;
      }
      // Frames were lost: what is queued now belongs to a broken sequence, so views restart
      // from fresh data rather than from a backlog with holes in it.
      for (std::size_t queued = subscription_->C().Len(); queued > 0;) {
        const std::size_t taken = subscription_->C().TryRecvSwap(std::span(burst).first(std::min(queued, burst.size())));
        if (taken == 0) break;
        queued -= taken;
      }
      signals_.invalidate();
      signals_.clearPending();
      seenDrops = drops;
      break;
    }
  }
  cancel_();
  (void)receiver_->Close();  // always succeeds
  {
    std::lock_guard lock(mu_);
    stats_.Dropped = subscription_ ? subscription_->Dropped() : 0;
    stats_.Connected = false;
    stats_.Error = receiver_->Err().Text();
  }
  // A running correction stream ends with the session's context.
  corrections_.join();
  done_.Raise();
}

Session::rtcmRead Session::readRTCM(const Frame& frame) {
  rtcmRead read;
  read.whole = frame.Protocol == Protocol::RTCM && takeRTCM(frame);
  if (!read.whole || !isMSM4to7(rtcmMessage_.Type)) return read;
  // Parsed into the previous message's storage, unless the previous parse failed.
  if (!msm_) msm_.emplace();
  if (tervik::Error err = tervik::rtcm::ParseMSM(&rtcmMessage_, *msm_)) msm_ = tervik::Fail(std::move(err));
  read.msm = &msm_;
  return read;
}

void Session::acceptFrame(const Frame& frame, rtcmRead rtcm) {
  if (!messageTypes_) messageTypes_.emplace();
  messageTypes_->Update(frame);
  const bool wholeRTCM = rtcm.whole;
  const tervik::Result<tervik::rtcm::MSMMessage>* msm = rtcm.msm;
  // The time the message's summary is judged against is when the session takes it.
  if (wholeRTCM) rtcmMessage_.Timestamp = tervik::Time::Now();
  // A sentence is split once, for the trackers and the signal rows.
  std::string_view line;
  if (frame.Protocol == Protocol::NMEA) {
    line = tervik::TrimSpace(frameText(frame));
    (void)tervik::nmea::SplitSentence(line, nmeaSplit_);  // its consumers read a failed split
  }
  const bool kept = msm                                   ? signals_.update(frame, *msm)
                    : frame.Protocol == Protocol::NMEA ? signals_.update(frame, nmeaSplit_)
                                                          : signals_.update(frame);
  if (!kept) {
    // A sentence was lost or refused: GSV cycles in progress have a hole, and a refused GSV
    // sentence counts as invalid rather than being shown.
    signals_.clearPending();
    if (isGSV(frame)) {
      ++stats_.Invalid;
      return;
    }
  }
  switch (frame.Protocol) {
    case Protocol::NMEA:
      handleNMEA(line, nmeaSplit_, frame.Timestamp);
      break;
    case Protocol::RTCM:
      if (wholeRTCM) {
        handleRTCM(rtcmMessage_, msm, frame.Timestamp);
        break;
      }
      rtcmParser_.Feed(frame.Data, [&](tervik::rtcm::FeedResult&& fed) {
        if (fed.complete && !fed.err) handleRTCM(*fed.message, nullptr, frame.Timestamp);
      });
      break;
    case Protocol::ALS: {
      ++stats_.BXF;
      logs_.als(frame.Data);
      ++stats_.Types[fmt::format("BXF {:02X}{:02X}", frame.Data[2], frame.Data[3])];
      break;
    }
    default:
      break;
  }
}

bool Session::takeRTCM(const Frame& frame) {
  // What the RTCM parser would make of exactly one frame with a matching CRC, without the copy
  // into its own buffer; anything else goes through the parser.
  const std::vector<std::uint8_t>& d = frame.Data;
  if (d.size() < 6 || d[0] != 0xD3) return false;
  const std::size_t length = (std::size_t{d[1] & 0x03u} << 8) | d[2];
  if (length == 0 || d.size() != length + 6) return false;
  const std::span<const std::uint8_t> bytes(d);
  if (tervik::rtcm::Rtk_CRC24q(bytes.first(length + 3)) != tervik::rtcm::GetBitU(bytes, (length + 3) * 8, 24)) {
    return false;
  }
  const auto meta = tervik::rtcm::detail::extractMessageMetadata(bytes.subspan(3, length));
  rtcmMessage_.Type = meta.type;
  rtcmMessage_.Length = static_cast<int>(length);
  rtcmMessage_.Data.assign(d.begin(), d.end());
  rtcmMessage_.StationID = meta.stationID;
  return true;
}

void Session::handleRTCM(const tervik::rtcm::RTCMMessage& message,
                         const tervik::Result<tervik::rtcm::MSMMessage>* msm, const tervik::Time& now) {
  ++stats_.RTCM;
  ++stats_.Types[fmt::format("RTCM {}", message.Type)];
  // The signal store takes rows of a few messages only; the others are decoded when their log
  // line is read.
  if (!signalStore::storesRows(message.Type)) {
    signals_.prune(now);
    logs_.rtcm(message.Data, message.Timestamp);
    return;
  }
  const RTCMConsumer toSignals = [&](const RTCMValue& value) { signals_.rtcm(message, value, now); };
  if (feedRTCM(message, std::span(&toSignals, 1), msm)) {
    logs_.rtcm(message.Data, message.Timestamp);
  } else {
    logs_.text(rtcmDecodeFailed(message));
  }
}

void Session::handleNMEA(std::string_view line, const tervik::nmea::SentenceView& split, const tervik::Time& now) {
  logs_.nmea(line);
  // Most sentences are only counted.
  const std::optional<std::string_view> address = tervik::nmea::CheckedType(split);
  if (!address) {
    ++stats_.Invalid;
    return;
  }
  ++stats_.Sentences;
  ++stats_.Types[std::string(*address)];
  if (address->size() != 5) return;
  const std::string_view talker = address->substr(0, 2);
  const std::string_view type = address->substr(2);
  if (type == "RMC" || type == "ZDA") {
    tervik::Time date = ReadPositionDate(tervik::nmea::ParseNMEA(line).sentence);
    if (date.IsZero()) return;
    positionAnchor_ = date;
    positionAnchorReceived_ = now;
    if (!livePosition_.ReceivedAt.IsZero() && now.Sub(livePosition_.ReceivedAt) < LivePositionTimeout) {
      tervik::Time t = PositionUTC(positionAnchor_, livePosition_.UTC);
      if (!t.IsZero()) {
        livePosition_.UTCDate = t;
        if (t.After(positionAnchor_)) positionAnchor_ = t;
      }
    }
    return;
  }
  if (type == "GSV") {
    signals_.gsv(split, talker, now);
    return;
  }
  if (type == "GGA") handleGGA(line, talker, now);
}

void Session::handleGGA(std::string_view line, std::string_view talker, const tervik::Time& now) {
  if (!positionTalker_.empty() && positionTalker_ != talker) return;
  if (auto parsed = tervik::nmea::ParseGGA(line)) {
    stats_.Quality = parsed->Quality;
    stats_.Satellites = parsed->NumSats;
    stats_.LastUTC = parsed->Time;
  }
  auto gga = tervik::nmea::Position(line);
  if (!gga) {
    livePosition_ = {};
    ++stats_.UnusableGGA;
    return;
  }
  if (!positionAnchorReceived_.IsZero() && now.Sub(positionAnchorReceived_) >= LivePositionTimeout) {
    positionAnchor_ = {};
  }
  tervik::Time t = PositionUTC(positionAnchor_, gga->Time);
  if (!t.IsZero() && !t.Before(positionAnchor_)) {
    positionAnchor_ = t;
    positionAnchorReceived_ = now;
  }
  livePosition_ = {gga->Latitude, gga->Longitude, gga->Altitude, gga->Quality, gga->NumSats,
                   gga->Time, t, now};
  auto seconds = clock_.Next(gga->Time);
  if (!seconds) {
    ++stats_.UnusableGGA;
    return;
  }
  const double height = gga->Altitude + gga->GeoidSep;
  if (!origin_) origin_ = model::NewOrigin(gga->Latitude, gga->Longitude, height);
  ring_.Add(origin_->Project(gga->Latitude, gga->Longitude, height, *seconds, gga->Quality));
  ++stats_.Positions;
  ++plotRevision_;
  stats_.LastUTC = gga->Time;
  stats_.Quality = gga->Quality;
  stats_.Satellites = gga->NumSats;
}

void Session::Close() {
  // The recording ends with synced and closed files before the link goes.
  (void)recording_.close();
  if (cancel_) cancel_();
  if (receiver_) (void)receiver_->Close();  // always succeeds
  if (reader_.joinable()) {
    done_.Wait();
    reader_.join();
  }
}

PlotData Session::PlotSnapshot(std::vector<model::Point> buffer, std::optional<std::uint64_t> revision) {
  std::lock_guard lock(mu_);
  PlotData out;
  out.stats = statsLocked();
  if (subscription_) out.stats.Dropped = subscription_->Dropped();
  out.revision = plotRevision_;
  out.points = revision == plotRevision_ ? std::move(buffer) : ring_.CopyInto(std::move(buffer));
  return out;
}

Stats Session::statsLocked() const {
  Stats copy = stats_;
  copy.Bytes = bytes_.load(std::memory_order_relaxed);
  const std::int64_t lastData = lastDataNs_.load(std::memory_order_relaxed);
  if (lastData != 0) copy.LastData = tervik::Time::FromUnixNano(lastData);
  return copy;
}

PlotData Session::Snapshot() { return PlotSnapshot({}, std::nullopt); }

tervik::Error Session::SetPlotOptions(const model::PlotOptions& options) {
  if (tervik::Error err = options.Validate()) return err;
  std::lock_guard lock(mu_);
  ring_.Resize(options.RTBuffer);
  if (!(options == plotOptions_)) ++plotRevision_;
  plotOptions_ = options;
  return {};
}

LivePosition Session::LivePosition() {
  std::lock_guard lock(mu_);
  return stats_.Connected ? livePosition_ : source::LivePosition{};
}

std::optional<model::Geodetic> Session::LatestPosition() {
  std::lock_guard lock(mu_);
  if (!stats_.Connected || stats_.Quality == 0) return std::nullopt;
  auto last = ring_.Last();
  if (!last || !last->Position) return std::nullopt;
  return *last->Position;
}

std::vector<std::string> Session::LogSince(std::uint64_t after, std::uint64_t& next) {
  std::vector<logLines::record> records;
  {
    std::lock_guard lock(mu_);
    records = logs_.since(after, next);
  }
  // Written out after the lock is released: the session's task goes on meanwhile.
  return logLines::lines(records);
}

std::vector<tervik::receiver::MessageTypeInfo> Session::MessageTypes() {
  std::lock_guard lock(mu_);
  if (!messageTypes_) return {};
  return messageTypes_->Snapshot();
}

bool Session::Connected() {
  std::lock_guard lock(mu_);
  return stats_.Connected && !ctx_.Err();
}

std::pair<std::vector<Signal>, tervik::receiver::SatelliteSnapshot> Session::SignalSnapshot() {
  std::lock_guard lock(mu_);
  return signals_.snapshot(tervik::Time::Now());
}

std::set<std::string> Session::ObservedMessages() { return source::ObservedMessages(MessageTypes()); }

MessageResult Session::ConfigureMessages(const std::vector<MessageSetting>& settings, bool poll, bool save) {
  if (!Connected()) {
    MessageResult refused;
    refused.Err = tervik::Error::New("connect the device first");
    return refused;
  }
  tervik::Context ctx;
  std::shared_ptr<tervik::receiver::Receiver> receiver;
  {
    std::lock_guard lock(mu_);
    ctx = ctx_;
    receiver = receiver_;
  }
  // The session lock is not held while the receiver answers.
  return messages_.run(std::move(receiver), ctx, settings, poll, save);
}

void Session::SetApplicationLog(applog::Log* log) { corrections_.setApplicationLog(log); }

tervik::Error Session::StartCorrections(const CorrectionConfig& config) {
  if (tervik::Error err = config.Validate()) return err;
  tervik::Context ctx;
  std::shared_ptr<tervik::receiver::Receiver> receiver;
  {
    std::lock_guard lock(mu_);
    if (!receiver_ || !stats_.Connected || ctx_.Err()) return tervik::Error::New("Connect the device first");
    ctx = ctx_;
    receiver = receiver_;
  }
  return corrections_.start(config, std::move(receiver), ctx);
}

void Session::StopCorrections() { corrections_.stop(); }

CorrectionData Session::CorrectionSnapshot() { return corrections_.snapshot(); }

tervik::Error Session::StartLogging(const std::string& devicePath, const std::string& correctionPath) {
  if (!Connected()) return tervik::Error::New("connect the device first");
  return recording_.start(receiver_.get(), devicePath, correctionPath);
}

tervik::Error Session::StopLogging() { return recording_.stop(); }

LoggingStatus Session::LoggingSnapshot() { return recording_.snapshot(); }

bool Session::IsLogging() { return LoggingSnapshot().Active; }

}  // namespace korvex::source
