// What a recording holds, frame by frame: the frames per message type with their rates, and the
// per-type rate table receiver testers ask for (count, mean rate, jitter, longest gap and the gaps
// themselves). Times are the recording's timeline (as a dataset's Elapsed seconds), so they follow
// the stream's own time stamps, not the moment the bytes were read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/analysis/stream_frames.h"

namespace korvex::analysis {

// One stretch of time without a message, on the dataset's timeline.
struct TimeGap {
  double Start = 0;  // the last message before it
  double End = 0;    // the first message after it
  double Seconds = 0;
};

// Frames of one message type in a stream overview.
struct TypeCount {
  std::string Protocol;
  std::string Message;
  std::int64_t Count = 0;
  std::int64_t Bytes = 0;
  std::optional<double> Rate;  // frames per second over the dataset's duration; absent for 0 s
};

struct StreamScan {
  std::int64_t Frames = 0;       // accepted frames
  std::int64_t Rejected = 0;     // rejected frame candidates
  std::vector<TypeCount> Types;  // by protocol, then message
  // Stretches longer than the gap limit without any frame.
  std::vector<TimeGap> Gaps;
};

// The overview of a recording's frames; `gapSeconds` is the silence that counts as a gap.
StreamScan ScanStream(const StreamFrames& frames, double gapSeconds);

struct MessageRate {
  std::string Protocol;
  std::string Message;
  std::int64_t Count = 0;
  double First = 0;  // elapsed seconds of the first and last message
  double Last = 0;
  // The most common spacing between consecutive messages, to the millisecond, among the
  // positive ones (several messages of one type in one epoch, such as GSV, are not spacings);
  // ties go to the shorter. 0 when there is no positive spacing.
  double ExpectedInterval = 0;
  std::optional<double> MeanRate;  // (Count - 1) / (Last - First) per second; absent for 0 s
  // Population standard deviation of the positive spacings up to twice the expected interval,
  // seconds; absent when there are none.
  std::optional<double> Jitter;
  double LongestGap = 0;      // the longest spacing, seconds
  std::vector<TimeGap> Gaps;  // spacings longer than twice the expected interval
};

// The rate table of every message type of the recording's accepted frames, by protocol, then
// message.
std::vector<MessageRate> MessageRates(const StreamFrames& frames);

}  // namespace korvex::analysis
