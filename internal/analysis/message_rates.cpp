#include "internal/analysis/message_rates.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace korvex::analysis {
namespace {

// The indices of the frame types in protocol, then message order.
std::vector<std::uint32_t> typeOrder(const StreamFrames& frames) {
  std::vector<std::uint32_t> order(frames.Types.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return frames.Types[a] < frames.Types[b]; });
  return order;
}

double expectedInterval(const std::vector<double>& times) {
  std::map<std::int64_t, std::int64_t> counts;  // milliseconds -> spacings
  for (std::size_t i = 1; i < times.size(); ++i) {
    const std::int64_t ms = std::llround((times[i] - times[i - 1]) * 1000);
    if (ms > 0) ++counts[ms];
  }
  std::int64_t best = 0, seen = 0;
  for (const auto& [ms, n] : counts) {
    if (n > seen) best = ms, seen = n;  // ascending keys: a tie keeps the shorter
  }
  return static_cast<double>(best) / 1000;
}

MessageRate rate(const std::pair<std::string, std::string>& type,
                 const std::vector<double>& times) {
  MessageRate r;
  r.Protocol = type.first;
  r.Message = type.second;
  r.Count = static_cast<std::int64_t>(times.size());
  r.First = times.front();
  r.Last = times.back();
  if (r.Last > r.First) r.MeanRate = static_cast<double>(r.Count - 1) / (r.Last - r.First);
  r.ExpectedInterval = expectedInterval(times);
  double sum = 0, sumSquares = 0;
  std::int64_t regular = 0;
  for (std::size_t i = 1; i < times.size(); ++i) {
    const double spacing = times[i] - times[i - 1];
    r.LongestGap = std::max(r.LongestGap, spacing);
    if (r.ExpectedInterval <= 0) continue;
    if (spacing > 2 * r.ExpectedInterval) {
      r.Gaps.push_back(TimeGap{times[i - 1], times[i], spacing});
    } else if (std::llround(spacing * 1000) > 0) {
      sum += spacing;
      sumSquares += spacing * spacing;
      ++regular;
    }
  }
  if (regular > 0) {
    const double mean = sum / static_cast<double>(regular);
    r.Jitter = std::sqrt(std::max(0.0, sumSquares / static_cast<double>(regular) - mean * mean));
  }
  return r;
}

}  // namespace

StreamScan ScanStream(const StreamFrames& frames, double gapSeconds) {
  StreamScan scan;
  std::vector<TypeCount> counts(frames.Types.size());
  std::optional<double> previous;
  for (const StreamFrames::Frame& f : frames.Frames) {
    if (f.Rejected) {
      ++scan.Rejected;
      continue;
    }
    ++scan.Frames;
    ++counts[f.Type].Count;
    counts[f.Type].Bytes += f.Bytes;
    if (previous && f.Elapsed - *previous > gapSeconds) {
      scan.Gaps.push_back(TimeGap{*previous, f.Elapsed, f.Elapsed - *previous});
    }
    previous = f.Elapsed;
  }
  for (std::uint32_t type : typeOrder(frames)) {
    TypeCount& t = counts[type];
    if (t.Count == 0) continue;  // only rejected candidates
    t.Protocol = frames.Types[type].first;
    t.Message = frames.Types[type].second;
    if (frames.Duration > 0) t.Rate = static_cast<double>(t.Count) / frames.Duration;
    scan.Types.push_back(std::move(t));
  }
  return scan;
}

std::vector<MessageRate> MessageRates(const StreamFrames& frames) {
  std::vector<std::vector<double>> times(frames.Types.size());
  for (const StreamFrames::Frame& f : frames.Frames) {
    if (!f.Rejected) times[f.Type].push_back(f.Elapsed);
  }
  std::vector<MessageRate> table;
  for (std::uint32_t type : typeOrder(frames)) {
    if (!times[type].empty()) table.push_back(rate(frames.Types[type], times[type]));
  }
  return table;
}

}  // namespace korvex::analysis
