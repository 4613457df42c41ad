#include "internal/ppk/solver_progress.h"

#include <algorithm>
#include <cmath>

#include "internal/ppk/line_reader.h"
#include "internal/ppk/project_files.h"
#include "internal/ppk/rinex_time.h"
#include "tervik/base/strings.h"

namespace korvex::ppk {
namespace {

constexpr std::string_view kPrefix = "processing : ";

// The Unix second nearest to `t`; exactly half a second rounds down.
std::int64_t nearestSecond(const tervik::Time& t) {
  const std::int64_t ns = t.UnixNano();
  std::int64_t s = ns / 1'000'000'000;
  std::int64_t rest = ns % 1'000'000'000;
  if (rest < 0) {
    rest += 1'000'000'000;
    --s;
  }
  return rest > 500'000'000 ? s + 1 : s;
}

}  // namespace

ppkEpochIndex indexPPKEpochs(const tervik::Context& ctx, const std::string& path) {
  auto lines = lineReader::Open(ctx, path);
  if (!lines || !lines->Scan()) return {};
  const std::string_view first = lines->Line();
  const rinexHeader header = ppkRINEXHeader(first);
  if (header.version < 2 || header.version >= 4 || header.type != 'O') return {};
  // GLONASS-only files and the UTC and GLONASS time systems count in UTC; the solver prints GPS
  // time, which the index could not match.
  bool utc = first.size() > 40 && first[40] == 'R';
  bool ended = false;
  while (!ended && lines->Scan()) {
    const std::string_view line = lines->Line();
    const std::string_view label = line.size() > 60 ? tervik::TrimSpace(line.substr(60)) : "";
    if (label == "TIME OF FIRST OBS" && line.size() >= 51) {
      const std::string_view system = line.substr(48, 3);
      utc = utc || system == "UTC" || system == "GLO";
    }
    ended = label == "END OF HEADER";
  }
  if (!ended || utc) return {};
  const bool rinex3 = header.version >= 3;
  ppkEpochIndex index;
  tervik::Time previous;
  while (lines->Scan()) {
    auto epoch = ppkObservationEpoch(lines->Line(), rinex3);
    if (!epoch) continue;
    if (!previous.IsZero()) {
      if (epoch->Equal(previous)) continue;
      if (epoch->Before(previous)) return {};
    }
    previous = *epoch;
    const std::int64_t key = nearestSecond(*epoch);
    auto [bucket, fresh] = index.buckets.try_emplace(key, ppkEpochBucket{index.epochs, 0});
    ++bucket->second.count;
    ++index.epochs;
    if (index.buckets.size() == 1) index.first = key;
    index.last = std::max(index.last, key);
  }
  if (lines->Err() || index.buckets.size() < 2) return {};
  return index;
}

void ppkSolverProgress::Write(std::span<const std::uint8_t> data) {
  for (std::uint8_t b : data) {
    if (b == '\r' || b == '\n') {
      if (!overlong_ && length_ > 0) handle(std::string_view(line_.data(), length_));
      length_ = 0;
      overlong_ = false;
    } else if (length_ < line_.size()) {
      line_[length_++] = static_cast<char>(b);
    } else {
      overlong_ = true;
    }
  }
}

void ppkSolverProgress::handle(std::string_view line) {
  if (invalid_ || index_.empty() || !line.starts_with(kPrefix)) return;
  const std::string_view rest = line.substr(kPrefix.size());
  if (rest.size() <= 21 || rest.substr(19, 3) != " Q=") return;
  auto t = parseSolutionTime(rest.substr(0, 10), rest.substr(11, 8));
  if (!t || rest[10] != ' ' || t->Nanosecond() != 0) return;
  const std::int64_t second = t->Unix();
  auto it = index_.buckets.find(second);
  if (it == index_.buckets.end()) return;
  if (!seen_) {
    if (second != index_.first) return;
  } else if (!backward_ && second < peak_) {
    if (peak_ != index_.last) {
      invalid_ = true;
      progress_.Update(0, 0);
      return;
    }
    backward_ = true;
  }
  const ppkEpochBucket& bucket = it->second;
  const std::int64_t position =
      backward_ ? 2 * index_.epochs - bucket.before - bucket.count : bucket.before;
  if (!seen_ || position > best_) {
    const std::int64_t span = 2 * index_.epochs;
    const std::int64_t percent = std::clamp<std::int64_t>(position, 0, span) * 100 / span;
    progress_.Update(std::max<std::int64_t>(percent, 5), 100);
    best_ = position;
  }
  peak_ = std::max(peak_, second);
  seen_ = true;
}

}  // namespace korvex::ppk
