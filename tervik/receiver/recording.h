// Raw recording of what passes over a receiver link: device frames (everything the read loop
// dispatches) to a device file, and frames found in the bytes written to the receiver
// (corrections, commands) to a correction file or, for a mixed recording, into the device file.
//
// Recorded files are plain concatenations of whole frames as they appeared in the stream (NMEA
// with line ends, RTCM with CRC, ALS with checksum), so they read back through the same Decoder.
// The receiver never waits for storage: each frame costs one copy into a bounded queue, drained
// by one writer task; a full queue stops the recording instead of the link. A write that fails
// part-way is cut back to the last whole frame.
//
// A recording never opens or closes its files: their owner does, after the recording is Done.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "tervik/base/context.h"
#include "tervik/base/error.h"
#include "tervik/base/os_file.h"
#include "tervik/base/signal.h"
#include "tervik/receiver/decoder.h"

namespace tervik::receiver {

class Receiver;

extern const Error ErrRecordingActive;    // "recording session already active"
extern const Error ErrRecordingOverflow;  // "recording queue overflow"

inline constexpr std::int64_t kDefaultRecordingQueueBytes = 8 << 20;
inline constexpr int kDefaultRecordingQueueItems = 1024;

struct RecordingOptions {
  // Not owned. Each must stay open until the recording is Done; empty new regular files only.
  File* DeviceFile = nullptr;
  File* CorrectionFile = nullptr;
  bool CorrectionToDevice = false;  // correction frames go into DeviceFile (mixed recording)
  std::int64_t QueueBytes = 0;      // 0: kDefaultRecordingQueueBytes
  int QueueItems = 0;               // 0: kDefaultRecordingQueueItems
};

struct RecordingStats {
  std::uint64_t DeviceFrames = 0;
  std::uint64_t DeviceBytes = 0;
  std::uint64_t CorrectionFrames = 0;  // also when they went into the device file
  std::uint64_t CorrectionBytes = 0;
  std::uint64_t BadCorrectionCandidates = 0;  // rejected candidates in the written bytes
  std::int64_t QueuedBytes = 0;
  int QueuedItems = 0;
  bool Overflow = false;
  bool Done = false;
  bool TruncateFailed = false;  // a file may end in a partial frame
  Error Err;
};

enum class RecordingDirection { Device, Correction };

namespace detail {
class RecordingState;
}

// One running recording, made by Receiver::StartRecording. Destroying it stops it and waits for
// its writer.
class Recording {
 public:
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  // Requests the stop and waits until the writer has finished (queued frames are still written
  // and the files synced) or `ctx` ends. Returns Err() after the finish, else the context's error.
  Error Stop(const Context& ctx);

  // Raised when the writer has finished and the recording has left its receiver.
  Signal Done() const;

  // The first error of the recording: a write or sync failure, or ErrRecordingOverflow.
  Error Err() const;

  RecordingStats Stats() const;

 private:
  friend class Receiver;
  explicit Recording(std::shared_ptr<detail::RecordingState> state);

  std::shared_ptr<detail::RecordingState> state_;
  std::jthread writer_;
};

namespace detail {

// The part shared by the handle, the writer task and the receiver that feeds it.
class RecordingState {
 public:
  RecordingState(std::weak_ptr<Receiver> owner, const RecordingOptions& opts);

  // Queues a private copy of `bytes` for the writer, or stops the recording when the queue is
  // full. Never waits. Called by the receiver (device frames under its lock, written bytes after
  // each successful write).
  void enqueue(RecordingDirection direction, std::span<const std::uint8_t> bytes);

  // Marks the stop (once) and lets the writer drain and finish.
  void requestStop(bool overflow);

  // The writer task's body.
  void run();

  RecordingStats stats() const;
  Error err() const;
  Signal done() const { return done_; }

 private:
  struct stagedFrame {
    std::size_t end;  // offset in `staged` just after the frame
    RecordingDirection direction;
  };
  struct written {
    std::uint64_t deviceFrames = 0, deviceBytes = 0, correctionFrames = 0, correctionBytes = 0;
  };
  struct file {
    File* out = nullptr;
    std::int64_t lastGood = 0;  // offset after the last whole frame written
    bool failed = false;        // a write failed: nothing more goes to this file
    bool truncateFailed = false;
    // Frames collected for one write call, so the disk sees few large writes.
    std::vector<std::uint8_t> staged;
    std::vector<stagedFrame> frames;
  };
  struct item {
    RecordingDirection direction;
    std::uint32_t size;
  };

  file* writerFor(RecordingDirection direction);
  bool fillingLocked() const;
  void writeBatch(const std::vector<std::uint8_t>& bytes, const std::vector<item>& items);
  // Adds a frame to its file's next write, writing what is staged when it grows large.
  void stage(file& f, std::span<const std::uint8_t> frame, RecordingDirection direction,
             written& w);
  // Writes the staged frames of `f`, counting those that reached the file whole.
  void flush(file& f, written& w);
  void fail(RecordingDirection direction, const Error& err);
  void finalize();

  const std::weak_ptr<Receiver> owner_;
  const std::int64_t maxBytes_;
  const int maxItems_;
  const Signal done_;

  mutable std::mutex mu_;  // taken after the receiver's lock, never before it
  std::condition_variable wake_;
  bool writerWaiting_ = false;
  // The queue: frame bytes back to back, and what each frame is. The writer swaps them out.
  std::vector<std::uint8_t> queued_;
  std::vector<item> items_;
  bool stopped_ = false;
  bool overflow_ = false;
  Error finalErr_;
  RecordingStats counts_;  // written counters, bad candidates, truncateFailed

  // Used by the writer task only.
  file device_;
  file correction_;
  file* correctionWriter_ = nullptr;  // &device_ for a mixed recording
  Decoder txDecoder_;
  std::uint64_t badCandidates_ = 0;
};

}  // namespace detail
}  // namespace tervik::receiver
