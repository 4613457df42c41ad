#include "internal/analysis/message_rates.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

#include "internal/analysis/dataset_records.h"

namespace korvex::analysis {
namespace {

// Something per message type: protocol, then message.
template <typename T>
using byType = std::map<std::string, std::map<std::string, T, std::less<>>, std::less<>>;

template <typename T>
T& entry(byType<T>& types, std::string_view protocol, std::string_view message) {
  auto p = types.find(protocol);
  if (p == types.end())
    p = types.emplace(std::string(protocol), typename byType<T>::mapped_type{}).first;
  auto m = p->second.find(message);
  if (m == p->second.end()) m = p->second.emplace(std::string(message), T{}).first;
  return m->second;
}

// The elapsed times of each message type.
byType<std::vector<double>> messageTimes(const source::Dataset& dataset) {
  byType<std::vector<double>> times;
  ForEachFrame(dataset, [&](const FrameEvent& e) {
    if (!e.Rejected) entry(times, e.Protocol, e.Message).push_back(e.Elapsed);
  });
  return times;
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

MessageRate rate(const std::string& protocol, const std::string& message,
                 const std::vector<double>& times) {
  MessageRate r;
  r.Protocol = protocol;
  r.Message = message;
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

StreamScan ScanStream(const source::Dataset& dataset, double gapSeconds) {
  StreamScan scan;
  byType<TypeCount> types;
  std::optional<double> previous;
  ForEachFrame(dataset, [&](const FrameEvent& e) {
    if (e.Rejected) {
      ++scan.Rejected;
      return;
    }
    ++scan.Frames;
    TypeCount& t = entry(types, e.Protocol, e.Message);
    ++t.Count;
    t.Bytes += e.Bytes;
    if (previous && e.Elapsed - *previous > gapSeconds) {
      scan.Gaps.push_back(TimeGap{*previous, e.Elapsed, e.Elapsed - *previous});
    }
    previous = e.Elapsed;
  });
  for (auto& [protocol, messages] : types) {
    for (auto& [message, t] : messages) {
      t.Protocol = protocol;
      t.Message = message;
      if (dataset.Duration > 0) t.Rate = static_cast<double>(t.Count) / dataset.Duration;
      scan.Types.push_back(std::move(t));
    }
  }
  return scan;
}

std::vector<MessageRate> MessageRates(const source::Dataset& dataset) {
  std::vector<MessageRate> table;
  for (const auto& [protocol, messages] : messageTimes(dataset)) {
    for (const auto& [message, times] : messages) table.push_back(rate(protocol, message, times));
  }
  return table;
}

}  // namespace korvex::analysis
