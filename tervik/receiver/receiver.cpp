#include "tervik/receiver/receiver.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "tervik/base/select.h"
#include "tervik/receiver/recording.h"
#include "tervik/receiver/stream.h"

namespace tervik::receiver {

const Error ErrClosed = Error::New("receiver closed");
const Error ErrNotStarted = Error::New("receiver not started");

namespace {

// Runs a clean-up on every way out of a scope.
template <typename F>
class onExit {
 public:
  explicit onExit(F fn) : fn_(std::move(fn)) {}
  ~onExit() { fn_(); }
  onExit(const onExit&) = delete;
  onExit& operator=(const onExit&) = delete;

 private:
  F fn_;
};

}  // namespace

Subscription::Subscription(std::weak_ptr<Receiver> owner,
                           std::shared_ptr<detail::SubscriptionQueue> queue)
    : owner_(std::move(owner)), queue_(std::move(queue)) {}

Subscription::~Subscription() { Close(); }

const Chan<Frame>& Subscription::C() const { return queue_->frames; }

void Subscription::Close() {
  if (!queue_) return;  // moved from
  if (auto owner = owner_.lock()) owner->unsubscribe(*queue_);
  queue_->frames.Close();
}

std::uint64_t Subscription::Dropped() const {
  return queue_->dropped.load(std::memory_order_relaxed);
}

std::shared_ptr<Receiver> Receiver::New(std::unique_ptr<ReadWriteCloser> link) {
  return std::shared_ptr<Receiver>(new Receiver(std::move(link)));
}

Receiver::Receiver(std::unique_ptr<ReadWriteCloser> link) : conn_(std::move(link)) {
  (void)transactions_.TrySend(transactionToken{});
}

Receiver::~Receiver() { (void)Close(); }  // always succeeds

Error Receiver::Start(const Context& ctx) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return ErrClosed;
    if (started_) return Error::New("receiver already started");
    if (!conn_) return Error::New("nil connection");
    if (Error err = ctx.Err()) return err;
    std::tie(ctx_, cancel_) = WithCancel(ctx);
    started_ = true;
    wg_.Add(static_cast<std::int64_t>(tasks_.size()));
  }
  auto task = [this](void (Receiver::*body)()) {
    return std::jthread([this, body] {
      (this->*body)();
      wg_.Done();
    });
  };
  tasks_ = {task(&Receiver::readLoop), task(&Receiver::writeLoop), task(&Receiver::watch)};
  return {};
}

Result<Subscription> Receiver::Subscribe(Protocol filter, int capacity) {
  if (capacity < 1 ||
      static_cast<std::uint8_t>(filter) > static_cast<std::uint8_t>(Protocol::ALS)) {
    return Fail(Error::New("invalid subscription filter or capacity"));
  }
  auto queue =
      std::make_shared<detail::SubscriptionQueue>(filter, static_cast<std::size_t>(capacity));
  std::lock_guard lock(mu_);
  if (closed_) return Fail(ErrClosed);
  subs_.push_back(queue);
  return Subscription(weak_from_this(), std::move(queue));
}

void Receiver::unsubscribe(const detail::SubscriptionQueue& queue) {
  std::lock_guard lock(mu_);
  std::erase_if(subs_, [&](const auto& s) { return s.get() == &queue; });
}

Error Receiver::Write(const Context& ctx, std::span<const std::uint8_t> data) {
  if (Error err = ctx.Err()) return err;
  {
    std::lock_guard lock(mu_);
    if (Error err = readyLocked()) return err;
  }
  if (data.size() > kMaxWriteBytes) return Error::New("write exceeds 1 MiB");

  Chan<Error> reply(1);
  Error sent = writes_.Send(
      ctx, writeRequest{ctx, std::vector<std::uint8_t>(data.begin(), data.end()), reply});
  if (sent == ErrChanClosed) return Err();  // stopped while waiting for room
  if (sent) return sent;

  Error result;
  Select sel;
  sel.Recv(reply, [&](std::optional<Error> e) { result = *e; }).Done(done_, [&] {
    result = Err();
  });
  if (Error err = sel.Wait(ctx)) return err;
  return result;
}

Result<Frame> Receiver::Request(const Context& ctx, std::span<const std::uint8_t> packet,
                                ResponseMatcher match) {
  if (!ctx.Deadline()) return Fail(Error::New("request requires a context deadline"));
  if (!match) return Fail(Error::New("nil response matcher"));
  if (Error err = ctx.Err()) return Fail(err);
  {
    std::lock_guard lock(mu_);
    if (Error err = readyLocked()) return Fail(err);
  }

  if (Error err = acquireTransaction(ctx)) return Fail(err);
  onExit release([this] { (void)transactions_.TrySend(transactionToken{}); });

  auto waiter = std::make_shared<responseWaiter>();
  waiter->match = std::move(match);
  {
    // Installed before the command goes out, so a response that overtakes Write's return is
    // still caught.
    std::lock_guard lock(mu_);
    if (closed_) return Fail(err_);
    pending_ = waiter;
  }
  onExit uninstall([&] {
    std::lock_guard lock(mu_);
    if (pending_ == waiter) pending_.reset();
  });

  if (Error err = Write(ctx, packet)) {
    stop(err);
    return Fail(err);
  }
  return awaitResponse(ctx, waiter);
}

Error Receiver::acquireTransaction(const Context& ctx) {
  Error stopped;
  Select sel;
  sel.Recv(transactions_, [](std::optional<transactionToken>) {}).Done(done_, [&] {
    stopped = Err();
  });
  if (Error err = sel.Wait(ctx)) return err;
  return stopped;
}

Result<Frame> Receiver::awaitResponse(const Context& ctx,
                                      const std::shared_ptr<responseWaiter>& waiter) {
  std::optional<Frame> response;
  Error stopped;
  Select sel;
  sel.Recv(waiter->response, [&](std::optional<Frame> f) { response = std::move(f); })
      .Done(done_, [&] { stopped = Err(); });
  if (Error err = sel.Wait(ctx)) {
    // The device may still answer later and confuse the next transaction: give up the link.
    stop(err);
    return Fail(err);
  }
  if (!response) return Fail(stopped);
  return std::move(*response);
}

Error Receiver::Close() {
  stop(ErrClosed);
  wg_.Wait();
  return {};
}

Signal Receiver::Done() const { return done_; }

Error Receiver::Err() const {
  std::lock_guard lock(mu_);
  return err_;
}

Result<std::function<bool()>> Receiver::AfterStop(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  if (Error err = readyLocked()) return Fail(err);
  return AfterFunc(ctx_, std::move(fn));
}

Error Receiver::readyLocked() const {
  if (closed_) return err_;
  if (started_) return {};
  return ErrNotStarted;
}

void Receiver::readLoop() {
  stop(Read(ctx_, *conn_, nullptr, [this](Frame&& frame) { dispatch(std::move(frame)); }));
}

void Receiver::watch() {
  ctx_.Done().Wait();
  stop(ctx_.Err());
}

void Receiver::writeLoop() {
  for (;;) {
    Result<writeRequest> req = writes_.Recv(ctx_);
    if (!req) return;  // stopped
    if (Error err = req->ctx.Err()) {
      (void)req->reply.TrySend(err);
      continue;
    }
    if (ctx_.Err()) return;  // the writer sees Done
    // A writer whose context ends mid-write would leave a half-written command on the device:
    // stop, which closes the link and so aborts the write.
    Signal watchEnded;
    auto disarm = AfterFunc(req->ctx, [this, ctx = req->ctx, watchEnded] {
      stop(ctx.Err());
      watchEnded.Raise();
    });
    Error err = WriteAll(*conn_, req->data);
    if (!disarm()) watchEnded.Wait();  // it started: let it finish before this task may end
    if (!err) recordWritten(req->data);
    (void)req->reply.TrySend(err);
    if (err) {
      stop(err);
      return;
    }
  }
}

void Receiver::dispatch(Frame&& frame) {
  std::lock_guard lock(mu_);
  if (closed_) return;
  if (pending_ && pending_->match(frame)) {
    (void)pending_->response.TrySend(frame);
    pending_.reset();  // a waiter receives one frame at most
  }
  if (recording_) recording_->enqueue(RecordingDirection::Device, frame.Data);
  // Every subscriber gets its own frame: copies for all but the last, which takes this one.
  detail::SubscriptionQueue* last = nullptr;
  for (const auto& sub : subs_) {
    if (sub->filter != Protocol::Any && sub->filter != frame.Protocol) continue;
    if (last != nullptr && !last->frames.TrySend(frame)) {
      last->dropped.fetch_add(1, std::memory_order_relaxed);
    }
    last = sub.get();
  }
  if (last != nullptr && !last->frames.TrySend(std::move(frame))) {
    last->dropped.fetch_add(1, std::memory_order_relaxed);
  }
}

void Receiver::recordWritten(std::span<const std::uint8_t> data) {
  std::lock_guard lock(mu_);
  if (recording_) recording_->enqueue(RecordingDirection::Correction, data);
}

void Receiver::stop(Error why) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
    err_ = why ? std::move(why) : ErrClosed;
    if (started_) cancel_();
    if (recording_) recording_->requestStop(false);
    for (const auto& sub : subs_) sub->frames.Close();
    subs_.clear();
    writes_.Close();
    done_.Raise();
  }
  // Outside the lock: closing wakes a read or write blocked on the link, whose task may then
  // need the lock to finish.
  if (conn_) (void)conn_->Close();
}

}  // namespace tervik::receiver
