#include "tervik/receiver/gga_forwarder.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "tervik/base/select.h"
#include "tervik/base/strconv.h"
#include "tervik/base/strings.h"

namespace tervik::receiver {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kSubscriptionCapacity = 16;

GGAOptions withDefaults(GGAOptions o) {
  if (o.Interval == Duration::zero()) o.Interval = 5s;
  if (o.MaxAge == Duration::zero()) o.MaxAge = 15s;
  if (o.SendTimeout == Duration::zero()) o.SendTimeout = 2s;
  return o;
}

std::string_view textOf(const Frame& frame) {
  return {reinterpret_cast<const char*>(frame.Data.data()), frame.Data.size()};
}

// NMEA writes an angle as whole degrees followed by minutes (dddmm.mmm). The digit count before
// the point is checked so that a decimal-degree value cannot pass for one.
bool validCoordinate(std::string_view field, std::size_t degreeDigits, double maxDegrees) {
  const std::size_t dot = field.find('.');
  if (dot != std::string_view::npos && field.find('.', dot + 1) != std::string_view::npos) {
    return false;
  }
  if (std::min(dot, field.size()) != degreeDigits + 2) return false;
  if (!std::ranges::all_of(field, [](char c) { return (c >= '0' && c <= '9') || c == '.'; })) {
    return false;
  }
  auto x = ParseFloat(field);
  if (!x || !std::isfinite(*x) || *x < 0) return false;
  const double degrees = std::floor(*x / 100);
  const double minutes = *x - 100 * degrees;
  return minutes < 60 && degrees + minutes / 60 <= maxDegrees;
}

}  // namespace

namespace detail {

bool ValidGGAPosition(std::string_view sentence) {
  std::vector<std::string_view> f;
  for (std::size_t start = 0;;) {
    const std::size_t comma = sentence.find(',', start);
    f.push_back(sentence.substr(start, comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (f.size() <= 14 || f[0].size() != 6 || !f[0].starts_with('$') || !f[0].ends_with("GGA")) {
    return false;
  }
  auto quality = Atoi(f[6]);
  if (!quality || *quality < 1 || *quality > 8) return false;
  if ((f[3] != "N" && f[3] != "S") || (f[5] != "E" && f[5] != "W")) return false;
  return validCoordinate(f[2], 2, 90) && validCoordinate(f[4], 3, 180);
}

}  // namespace detail

Error GGAOptions::Validate() const {
  if (Interval < Duration::zero() || MaxAge < Duration::zero() ||
      SendTimeout < Duration::zero()) {
    return Error::New("GGA durations must not be negative");
  }
  return {};
}

Result<std::unique_ptr<GGAForwarder>> StartGGAForwarder(Receiver& receiver, const Context& ctx,
                                                        GGAOptions options, GGASendFunc send) {
  if (!send) return Fail(Error::New("nil GGA send callback"));
  if (Error err = options.Validate()) return Fail(err);
  if (Error err = ctx.Err()) return Fail(err);
  auto [fctx, cancel] = WithCancel(ctx);
  // Ending with the receiver also aborts a send in progress, which then does not count as failed.
  auto releaseStopWatch = receiver.AfterStop(cancel);
  if (!releaseStopWatch) {
    cancel();
    return Fail(releaseStopWatch.error());
  }
  auto sub = receiver.Subscribe(Protocol::NMEA, kSubscriptionCapacity);
  if (!sub) {
    (*releaseStopWatch)();
    cancel();
    return Fail(sub.error());
  }
  return std::unique_ptr<GGAForwarder>(new GGAForwarder(withDefaults(options), std::move(send),
                                                        std::move(*sub), fctx, cancel,
                                                        std::move(*releaseStopWatch)));
}

GGAForwarder::GGAForwarder(GGAOptions options, GGASendFunc send, Subscription sub, Context ctx,
                           CancelFunc cancel, std::function<bool()> releaseStopWatch)
    : options_(options),
      send_(std::move(send)),
      sub_(std::move(sub)),
      ctx_(std::move(ctx)),
      cancel_(std::move(cancel)),
      releaseStopWatch_(std::move(releaseStopWatch)),
      task_([this] { run(); }) {}

GGAForwarder::~GGAForwarder() { Close(); }

GGAStats GGAForwarder::Stats() const {
  std::lock_guard lock(mu_);
  GGAStats s = stats_;
  s.SubscriptionDropped = sub_.Dropped();
  return s;
}

Signal GGAForwarder::Done() const { return done_; }

void GGAForwarder::Close() {
  cancel_();
  done_.Wait();
}

void GGAForwarder::run() {
  bool ended = false;
  Select sel;
  sel.Recv(sub_.C(),
           [&](std::optional<Frame> frame) {
             if (frame) {
               take(*frame);
             } else {
               ended = true;
             }
           })
      .Done(ctx_, [&] { ended = true; });
  std::uint64_t lastDropped = 0;
  nextTick_ = Clock::now() + options_.Interval;
  while (!ended) {
    sel.WaitUntil(nextTick_);
    if (Clock::now() >= nextTick_) nextTick_ = Clock::now() + options_.Interval;
    for (int i = 0; i < kSubscriptionCapacity && !ended && sel.Poll(); ++i) {
    }
    if (ended || ctx_.Err()) break;
    // The count is read once per pass so that drops during a send are noticed by the next pass.
    const std::uint64_t dropped = sub_.Dropped();
    // A lost frame may have been a newer GGA, or an invalid one that should have cancelled it.
    if (dropped != lastDropped) latest_.clear();
    lastDropped = dropped;
    if (!offer()) break;
  }
  {
    std::lock_guard lock(mu_);
    stats_.Running = false;
  }
  releaseStopWatch_();
  cancel_();
  sub_.Close();
  done_.Raise();
}

void GGAForwarder::take(const Frame& frame) {
  const std::string_view text = TrimSpace(textOf(frame));
  if (text.size() <= 6 || text.substr(3, 4) != "GGA,") return;
  if (detail::ValidGGAPosition(text)) {
    latest_.assign(text);
    latest_ += "\r\n";
    latestAt_ = frame.Timestamp;
  } else {
    latest_.clear();  // a lost fix must not keep an older position on the air
  }
}

bool GGAForwarder::offer() {
  const auto now = Clock::now();
  if (nextSend_ && now < *nextSend_) return true;
  if (latest_.empty() || Since(latestAt_) > options_.MaxAge) {
    std::lock_guard lock(mu_);
    ++stats_.Skipped;
    return true;
  }
  const auto deadline = now + options_.SendTimeout;
  auto [sendCtx, cancelSend] = WithDeadline(ctx_, deadline);
  Error err = callSend(sendCtx);
  // A late success is a failure: the caster connection is too slow to be useful. A success as
  // the forwarder stops is a sentence sent.
  if (!err && Clock::now() >= deadline) err = ErrDeadlineExceeded;
  cancelSend();
  if (err) {
    if (!ctx_.Err()) {
      std::lock_guard lock(mu_);
      ++stats_.Failures;
      stats_.LastError = "GGA send failed, timed out or panicked";
    }
    return false;
  }
  {
    std::lock_guard lock(mu_);
    ++stats_.Sent;
    stats_.BytesSent += latest_.size();
  }
  nextSend_ = Clock::now() + options_.Interval;
  nextTick_ = *nextSend_;
  return true;
}

Error GGAForwarder::callSend(const Context& ctx) {
  try {
    return send_(ctx, std::vector<std::uint8_t>(latest_.begin(), latest_.end()));
  } catch (...) {
    // The callback belongs to another module; whatever it throws must not take the task down.
    return Error::New("GGA callback panic");
  }
}

}  // namespace tervik::receiver
