#include "tervik/receiver/recording.h"

#include <algorithm>
#include <utility>

#include "tervik/base/select.h"
#include "tervik/receiver/receiver.h"

namespace tervik::receiver {

const Error ErrRecordingActive = Error::New("recording session already active");
const Error ErrRecordingOverflow = Error::New("recording queue overflow");

namespace {

// The checks every target file must pass before anything is written to it.
Error checkTarget(const File& f) {
  Result<FileInfo> info = f.Stat();
  if (!info) return info.error();
  if (!info->regular) return Error::New("recording target must be a regular file");
  if (info->size != 0) return Error::New("recording target must be empty");
  Result<std::int64_t> at = f.Offset();
  if (!at) return at.error();
  if (*at != 0) return Error::New("recording target offset must be zero");
  return {};
}

Error checkOptions(const RecordingOptions& o) {
  if (o.QueueBytes < 0 || o.QueueItems < 0) return Error::New("negative queue limit");
  if (o.CorrectionToDevice && o.CorrectionFile != nullptr) {
    return Error::New("correction target specified twice");
  }
  if (o.CorrectionToDevice && o.DeviceFile == nullptr) {
    return Error::New("shared recording requires a device file");
  }
  if (o.DeviceFile == nullptr && o.CorrectionFile == nullptr) {
    return Error::New("no recording target");
  }
  if (o.DeviceFile != nullptr && o.CorrectionFile != nullptr) {
    Result<FileInfo> a = o.DeviceFile->Stat();
    if (!a) return a.error();
    Result<FileInfo> b = o.CorrectionFile->Stat();
    if (!b) return b.error();
    if (o.DeviceFile == o.CorrectionFile || SameFile(*a, *b)) {
      return Error::New("device and correction files must differ");
    }
  }
  for (const File* f : {o.DeviceFile, o.CorrectionFile}) {
    if (f == nullptr) continue;
    if (Error err = checkTarget(*f)) return err;
  }
  return {};
}

}  // namespace

Result<std::unique_ptr<Recording>> Receiver::StartRecording(const RecordingOptions& opts) {
  {
    std::lock_guard lock(mu_);
    if (Error err = readyLocked()) return Fail(err);
  }
  if (Error err = checkOptions(opts)) return Fail(err);

  auto state = std::make_shared<detail::RecordingState>(weak_from_this(), opts);
  {
    // Attached only to a running receiver, so its stop always reaches the recording; a
    // receiver that stopped meanwhile gets no writer and its files stay untouched.
    std::lock_guard lock(mu_);
    if (Error err = readyLocked()) return Fail(err);
    if (recording_) return Fail(ErrRecordingActive);
    recording_ = state;
  }
  return std::unique_ptr<Recording>(new Recording(std::move(state)));
}

void Receiver::detachRecording(const detail::RecordingState* state) {
  std::lock_guard lock(mu_);
  if (recording_.get() == state) recording_.reset();
}

Recording::Recording(std::shared_ptr<detail::RecordingState> state)
    : state_(std::move(state)), writer_([s = state_] { s->run(); }) {}

Recording::~Recording() { state_->requestStop(false); }

Error Recording::Stop(const Context& ctx) {
  state_->requestStop(false);
  Select sel;
  sel.Done(state_->done(), [] {});
  if (Error err = sel.Wait(ctx)) return err;
  return state_->err();
}

Signal Recording::Done() const { return state_->done(); }
Error Recording::Err() const { return state_->err(); }
RecordingStats Recording::Stats() const { return state_->stats(); }

namespace detail {

RecordingState::RecordingState(std::weak_ptr<Receiver> owner, const RecordingOptions& opts)
    : owner_(std::move(owner)),
      maxBytes_(opts.QueueBytes == 0 ? kDefaultRecordingQueueBytes : opts.QueueBytes),
      maxItems_(opts.QueueItems == 0 ? kDefaultRecordingQueueItems : opts.QueueItems) {
  device_.out = opts.DeviceFile;
  correction_.out = opts.CorrectionFile;
  if (opts.CorrectionToDevice) {
    correctionWriter_ = &device_;
  } else if (opts.CorrectionFile != nullptr) {
    correctionWriter_ = &correction_;
  }
  txDecoder_.OnInvalidFrame = [this](Protocol) { ++badCandidates_; };
}

RecordingState::file* RecordingState::writerFor(RecordingDirection direction) {
  if (direction == RecordingDirection::Correction) return correctionWriter_;
  return device_.out != nullptr ? &device_ : nullptr;
}

void RecordingState::enqueue(RecordingDirection direction, std::span<const std::uint8_t> bytes) {
  // The writers are fixed at construction, so this read needs no lock.
  const bool hasWriter = direction == RecordingDirection::Device ? device_.out != nullptr
                                                                 : correctionWriter_ != nullptr;
  if (bytes.empty() || !hasWriter) return;
  bool wake = false;
  {
    std::lock_guard lock(mu_);
    if (stopped_) return;
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (static_cast<int>(items_.size()) >= maxItems_ ||
        static_cast<std::int64_t>(queued_.size()) + size > maxBytes_) {
      stopped_ = true;
      overflow_ = true;
      wake_.notify_one();
      return;
    }
    queued_.insert(queued_.end(), bytes.begin(), bytes.end());
    items_.push_back({direction, static_cast<std::uint32_t>(bytes.size())});
    // The writer collects on its own period; only a filling queue calls it early.
    wake = writerWaiting_ && fillingLocked();
  }
  if (wake) wake_.notify_one();
}

// A quarter of either limit: the writer then has three quarters of the queue as room for the
// time it takes to be scheduled, which a busy machine stretches.
bool RecordingState::fillingLocked() const {
  return static_cast<int>(items_.size()) >= maxItems_ / 4 ||
         static_cast<std::int64_t>(queued_.size()) >= maxBytes_ / 4;
}

void RecordingState::requestStop(bool overflow) {
  std::lock_guard lock(mu_);
  if (stopped_) return;
  stopped_ = true;
  overflow_ = overflow;
  wake_.notify_one();
}

void RecordingState::run() {
  // Collecting frames for a short while costs the receiver nothing and turns many small writes
  // into few large ones.
  constexpr auto kCollect = std::chrono::milliseconds(20);
  std::vector<std::uint8_t> bytes;
  std::vector<item> items;
  for (;;) {
    {
      std::unique_lock lock(mu_);
      writerWaiting_ = true;
      wake_.wait_for(lock, kCollect, [&] { return stopped_ || fillingLocked(); });
      writerWaiting_ = false;
      if (items_.empty()) {
        if (stopped_) break;  // frames queued before the stop are written first
        continue;
      }
      bytes.swap(queued_);
      items.swap(items_);
    }
    writeBatch(bytes, items);
    bytes.clear();
    items.clear();
  }
  finalize();
  if (auto owner = owner_.lock()) owner->detachRecording(this);
  done_.Raise();
}

void RecordingState::writeBatch(const std::vector<std::uint8_t>& bytes,
                                const std::vector<item>& items) {
  written w;
  std::size_t at = 0;
  for (const item& it : items) {
    const std::span<const std::uint8_t> data(bytes.data() + at, it.size);
    at += it.size;
    if (it.direction == RecordingDirection::Device) {
      stage(device_, data, it.direction, w);
    } else {
      txDecoder_.Feed(data, [&](Frame&& frame) {
        stage(*correctionWriter_, frame.Data, it.direction, w);
      });
    }
  }
  flush(device_, w);
  flush(correction_, w);
  std::lock_guard lock(mu_);
  counts_.DeviceFrames += w.deviceFrames;
  counts_.DeviceBytes += w.deviceBytes;
  counts_.CorrectionFrames += w.correctionFrames;
  counts_.CorrectionBytes += w.correctionBytes;
  counts_.BadCorrectionCandidates = badCandidates_;
  counts_.TruncateFailed = device_.truncateFailed || correction_.truncateFailed;
}

void RecordingState::stage(file& f, std::span<const std::uint8_t> frame,
                           RecordingDirection direction, written& w) {
  constexpr std::size_t kWriteSize = 1 << 20;
  // After a failed write the file ends at its last whole frame; a later frame must not follow a
  // gap, so the rest of this file's frames are dropped (the failure is already recorded).
  if (f.failed) return;
  f.staged.insert(f.staged.end(), frame.begin(), frame.end());
  f.frames.push_back({f.staged.size(), direction});
  if (f.staged.size() >= kWriteSize) flush(f, w);
}

void RecordingState::flush(file& f, written& w) {
  std::size_t done = 0;
  Error err;
  while (done < f.staged.size()) {
    IOResult r = f.out->Write(std::span(f.staged).subspan(done));
    done += r.n;
    if (r.err || r.n == 0) {
      err = r.err ? r.err : ErrShortWrite;
      break;
    }
  }
  // Count the frames that reached the file whole; after a failure the file is cut back to the
  // end of the last of them.
  std::size_t whole = 0, count = 0;
  for (; count < f.frames.size() && f.frames[count].end <= done; ++count) {
    const stagedFrame& sf = f.frames[count];
    const std::size_t size = sf.end - whole;
    whole = sf.end;
    if (sf.direction == RecordingDirection::Device) {
      ++w.deviceFrames;
      w.deviceBytes += size;
    } else {
      ++w.correctionFrames;
      w.correctionBytes += size;
    }
  }
  f.lastGood += static_cast<std::int64_t>(whole);
  if (err) {
    f.failed = true;
    if (f.out->Truncate(f.lastGood) || f.out->Seek(f.lastGood)) f.truncateFailed = true;
    fail(f.frames[count].direction, err);
  }
  f.staged.clear();
  f.frames.clear();
}

void RecordingState::fail(RecordingDirection direction, const Error& err) {
  std::lock_guard lock(mu_);
  if (!finalErr_) {
    finalErr_ = Wrap(err, direction == RecordingDirection::Device ? "device recording write"
                                                                  : "correction recording write");
  }
  stopped_ = true;
}

void RecordingState::finalize() {
  Error syncErr;
  for (file* f : {&device_, &correction_}) {
    if (f->out == nullptr) continue;
    if (Error err = f->out->Sync(); err && !syncErr) syncErr = Wrap(err, "recording sync");
  }
  std::lock_guard lock(mu_);
  counts_.TruncateFailed = device_.truncateFailed || correction_.truncateFailed;
  if (!finalErr_) finalErr_ = syncErr;
  if (overflow_ && !finalErr_) finalErr_ = ErrRecordingOverflow;
}

RecordingStats RecordingState::stats() const {
  std::lock_guard lock(mu_);
  RecordingStats s = counts_;
  s.QueuedBytes = static_cast<std::int64_t>(queued_.size());
  s.QueuedItems = static_cast<int>(items_.size());
  s.Overflow = overflow_;
  s.Done = done_.IsRaised();
  s.Err = finalErr_;
  return s;
}

Error RecordingState::err() const {
  std::lock_guard lock(mu_);
  return finalErr_;
}

}  // namespace detail
}  // namespace tervik::receiver
