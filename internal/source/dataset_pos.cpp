/*
 * Reads RTKLIB position solution text (LLH form) into a Dataset. loadPOS streams the file in
 * blocks; each block goes to a SHA-256 digest and then to posReader::Block. Block splits on '\n',
 * carries an unterminated tail across blocks in partial_, and passes each complete line to line().
 * Lines starting with '%' are headers that may set the reference position, the LLH flag and the
 * time domain. Every other non-blank line must come after such a header and becomes one
 * PositionRecord plus one event, and the two share a FrameTimes list. Finish runs once, after the
 * last block: it handles a final line with no newline, requires at least one record, and fills in
 * the duration, domain, digest and warnings.
 */
#include "internal/source/dataset_pos.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "tervik/base/strconv.h"
#include "tervik/base/strings.h"
#include "tervik/base/time.h"

namespace korvex::source::detail {
namespace {

// One line may reach 1 MiB, whether it sits in a single block or is assembled across several; a
// longer line fails the whole read.
constexpr std::size_t kMaxLine = 1 << 20;
constexpr std::int64_t kSecondsPerWeek = 604800;
// 1980-01-06 00:00:00, the start of GPS week 0, in Unix seconds.
constexpr std::int64_t kGPSEpochUnix = 315964800;
// The last GPS week a tervik::Time holds whole; a later one, like a year outside the years a
// Time holds, would overflow it and is refused as invalid.
constexpr std::int64_t kLastWeek =
    (std::numeric_limits<std::int64_t>::max() / 1000000000LL - kGPSEpochUnix) / kSecondsPerWeek - 1;

// Splits on runs of spaces and tabs and drops empty fields, so "  a\tb " gives {"a", "b"}. The
// views point into s, so s must outlive them.
std::vector<std::string_view> splitSpace(std::string_view s) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) fields.push_back(s.substr(start, i - start));
  }
  return fields;
}

// True only for exactly n ASCII digits, which rules out signs, spaces and wrong widths: "7" fails
// when n is 2.
bool allDigits(std::string_view s, std::size_t n) {
  if (s.size() != n) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Callers pass at most 4 digits, so v cannot overflow int; "2023" with n = 4 gives 2023.
std::optional<int> digits(std::string_view s, std::size_t n) {
  if (!allDigits(s, n)) return std::nullopt;
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// month must already be within 1..12 or kDays is indexed out of range. Uses the Gregorian leap
// rule, so February has 28 days in 1900 and 29 in 2000.
int daysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Needs the fixed layout YYYY/MM/DD for the date and hh:mm:ss for the time, optionally followed by
// '.' and digits. "6:04:30" fails because its third character is not ':'. The year must fall
// within the whole years a tervik::Time holds.
std::optional<tervik::Time> calendarStamp(std::string_view date, std::string_view time) {
  if (date.size() != 10 || date[4] != '/' || date[7] != '/') return std::nullopt;
  auto year = digits(date.substr(0, 4), 4);
  auto month = digits(date.substr(5, 2), 2);
  auto day = digits(date.substr(8, 2), 2);
  if (time.size() < 8 || time[2] != ':' || time[5] != ':') return std::nullopt;
  auto hour = digits(time.substr(0, 2), 2);
  auto minute = digits(time.substr(3, 2), 2);
  auto second = digits(time.substr(6, 2), 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (*year < tervik::Time::kFirstWholeYear || *year > tervik::Time::kLastWholeYear) return std::nullopt;
  // Short-circuit order matters here: daysIn is reached only once month is known to be 1..12.
  // "2023/02/30" fails on the day check, and a second of 60 is refused.
  if (*month < 1 || *month > 12 || *day < 1 || *day > daysIn(*year, *month) || *hour > 23 ||
      *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  // Each fractional digit is weighted by a falling power of ten, so ".25" gives 2·10^8 + 5·10^7 =
  // 250'000'000 ns. From the tenth digit on, scale is 0 and the digit adds nothing. A lone "." is
  // refused.
  int nanos = 0;
  std::string_view fraction = time.substr(8);
  if (!fraction.empty()) {
    if (fraction[0] != '.' || fraction.size() < 2) return std::nullopt;
    fraction.remove_prefix(1);
    int scale = 100000000;
    for (char c : fraction) {
      if (c < '0' || c > '9') return std::nullopt;
      nanos += (c - '0') * scale;
      scale /= 10;
    }
  }
  return tervik::Time::Date(*year, *month, *day, *hour, *minute, *second, nanos);
}

// The week must be 1 to 5 digits, so a sign is not accepted. The seconds must lie in [0, 604800);
// writing the test as !(x >= 0) also rejects NaN. kLastWeek bounds the sum below, so it cannot
// overflow: week 14726 passes and 14727 is refused.
std::optional<tervik::Time> weekStamp(std::string_view week, std::string_view tow) {
  if (week.empty() || week.size() > 5 || !allDigits(week, week.size())) return std::nullopt;
  auto w = tervik::ParseInt(week);
  auto seconds = tervik::ParseFloat(tow);
  if (!w || *w > kLastWeek || !seconds || !(*seconds >= 0) || !(*seconds < kSecondsPerWeek)) {
    return std::nullopt;
  }
  // The seconds of week are rounded to the nearest nanosecond rather than truncated.
  std::int64_t ns = (kGPSEpochUnix + *w * kSecondsPerWeek) * 1000000000LL +
                    std::llround(*seconds * 1e9);
  return tervik::Time::FromUnixNano(ns);
}

// Rejects text that parses to NaN or infinity as well as text that does not parse, so a "nan"
// latitude is reported as an invalid coordinate.
std::optional<double> finite(std::string_view text) {
  auto v = tervik::ParseFloat(text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return *v;
}

// The state of one .pos read: header facts, the records so far and the line being assembled.
class posReader {
 public:
  posReader(const std::string& path, const DatasetOptions& options) : options_(options) {
    dataset_.Path = path;
    dataset_.LoadOptions = options;
  }

  // If no tail is pending, each line is taken as a view straight into the block with no copy. A
  // line split across blocks is assembled in partial_ and cleared once handled. The first error
  // from line() stops the scan, and the caller's read loop receives it.
  tervik::Error Block(std::span<const std::uint8_t> block) {
    std::string_view data(reinterpret_cast<const char*>(block.data()), block.size());
    while (!data.empty()) {
      std::size_t nl = data.find('\n');
      if (nl == std::string_view::npos) {
        partial_.append(data);
        // An over-long tail fails here, as soon as it grows too big, rather than after further
        // blocks arrive.
        if (partial_.size() > kMaxLine) return tokenTooLong();
        return {};
      }
      tervik::Error err;
      if (partial_.empty()) {
        if (nl > kMaxLine) return tokenTooLong();
        err = line(data.substr(0, nl));
      } else {
        partial_.append(data.substr(0, nl));
        if (partial_.size() > kMaxLine) return tokenTooLong();
        err = line(partial_);
        partial_.clear();
      }
      if (err) return err;
      data.remove_prefix(nl + 1);
    }
    return {};
  }

  // Moves dataset_ and events_ out, so it may be called only once. A last line with no trailing
  // newline is parsed here and can still fail. Duration is in seconds from the first to the last
  // epoch. The ellipsoidal warning is always added; GPST data gets a second warning.
  tervik::Result<Dataset> Finish(const std::string& digest) {
    if (!partial_.empty()) {
      if (tervik::Error err = line(partial_)) return tervik::Fail(err);
    }
    auto& records = dataset_.Positions["RTKLIB LLH"];
    if (records.empty()) return tervik::Fail(tervik::Error::New("no .pos records"));
    dataset_.NameSources();
    // times_ is shared with events_, whose Finish has not yet run.
    times_->shrink_to_fit();
    dataset_.Events = std::move(events_).Finish();
    dataset_.Duration = records.back().Epoch.Sub(records.front().Epoch).count() / 1e9;
    dataset_.TimeDomain = domain_;
    dataset_.SHA256 = digest;
    dataset_.Warnings.push_back("Imported .pos height as ellipsoidal by explicit user selection.");
    if (domain_ == "GPST") {
      dataset_.Warnings.push_back(
          "GPST retained; UTC unavailable without a leap-second conversion. Compare on relative "
          "time only.");
    }
    return std::move(dataset_);
  }

 private:
  static tervik::Error tokenTooLong() { return tervik::Error::New("bufio.Scanner: token too long"); }

  // lineNumber_ counts every line, blank and header lines included, so an error names the file's
  // own line number.
  tervik::Error line(std::string_view raw) {
    ++lineNumber_;
    std::string_view text = tervik::TrimSpace(raw);
    if (text.empty()) return {};
    if (text[0] == '%') {
      header(tervik::TrimSpace(text.substr(1)));
      return {};
    }
    return record(text);
  }

  // "ref pos" is stored only when it has exactly three finite numbers, and kept as the written
  // text, so "104.7280" keeps its trailing zero. The column line needs both latitude(deg) and
  // longitude(deg). UTC is looked for before GPST, and a later column line can change the domain
  // for the records after it.
  void header(std::string_view text) {
    std::size_t colon = text.find(':');
    if (colon != std::string_view::npos &&
        tervik::TrimSpace(text.substr(0, colon)) == "ref pos") {
      auto fields = splitSpace(text.substr(colon + 1));
      if (fields.size() == 3 && finite(fields[0]) && finite(fields[1]) && finite(fields[2])) {
        for (int i = 0; i < 3; ++i) dataset_.POSReferenceLLH[i] = std::string(fields[i]);
      }
    }
    if (text.find("latitude(deg)") != std::string_view::npos &&
        text.find("longitude(deg)") != std::string_view::npos) {
      llh_ = true;
      if (text.find("UTC") != std::string_view::npos) domain_ = "UTC";
      else if (text.find("GPST") != std::string_view::npos) domain_ = "GPST";
    }
  }

  tervik::Error fail(std::string_view what) const {
    return tervik::Errorf("line {}: {}", lineNumber_, what);
  }

  // The checks run in a fixed order, and the first one that fails gives the message. At least 7
  // fields are needed and any extra fields are ignored. An earlier stamp is refused but an equal
  // one is accepted. Quality must be 0..6; quality 0 gives a record that is not valid and has no
  // Position.
  tervik::Error record(std::string_view text) {
    if (!llh_ || domain_.empty()) return fail("require RTKLIB LLH header with UTC or GPST time");
    auto f = splitSpace(text);
    if (f.size() < 7) return fail("incomplete .pos record");
    auto stamp = posTimestamp(f[0], f[1]);
    if (!stamp) return fail("invalid timestamp");
    auto& records = dataset_.Positions["RTKLIB LLH"];
    if (!records.empty() && stamp->Before(records.back().Epoch)) {
      return fail("out-of-order timestamp");
    }
    auto lat = finite(f[2]);
    auto lon = finite(f[3]);
    auto height = finite(f[4]);
    if (!lat || !lon || !height) return fail("invalid coordinate");
    if (std::abs(*lat) > 90 || std::abs(*lon) > 180) return fail("coordinate outside LLH range");
    auto q = tervik::Atoi(f[5]);
    if (!q || *q < 0 || *q > 6) return fail("invalid RTKLIB quality");
    auto ns = tervik::Atoi(f[6]);
    if (!ns || *ns < 0) return fail("invalid RTKLIB satellite count");

    // The limit is checked before the record is added, so a MaxRecords of 2 fails on the third
    // record while 3 accepts three.
    if (static_cast<std::int64_t>(events_.Size()) + 1 > RecordLimit(options_)) {
      return tervik::Error::New("offline record limit exceeded; no partial result");
    }
    PositionRecord r;
    r.Epoch = *stamp;
    // Elapsed is measured from the first record. For 23:59:59.5 followed by 00:00:01.25 it is 1.75
    // across midnight.
    r.Elapsed = records.empty() ? 0 : stamp->Sub(records.front().Epoch).count() / 1e9;
    std::int64_t unix = stamp->Unix();
    // Adding 86400 before the second modulo keeps the result in 0..86399 even for negative Unix
    // seconds: u = -1 maps to 86399.
    r.TimeOfDay = static_cast<double>(((unix % 86400) + 86400) % 86400);
    r.SolutionCode = *q;
    r.SolutionSatellites = *ns;
    r.Quality = posQuality(*q);
    r.Valid = *q != 0;
    if (domain_ == "UTC") r.UTC = *stamp;
    if (r.Valid) r.Position = GeodeticOf(*lat, *lon, *height);
    // Stamps never go backwards, so duplicates can only be adjacent. Equal stamps share one frame,
    // and the event is indexed to the last frame.
    if (times_->empty() || times_->back() != r.Elapsed) times_->push_back(r.Elapsed);
    // A single digit is enough because q has already been checked to be 0..6.
    const char message[4] = {'Q', '=', static_cast<char>('0' + *q), '\0'};
    events_.Append(static_cast<std::uint32_t>(times_->size() - 1), "POS", message,
                   static_cast<std::int64_t>(text.size()), false);
    records.push_back(r);
    return {};
  }

  DatasetOptions options_;
  Dataset dataset_;
  // Declared before events_ on purpose, because members initialize in declaration order and
  // events_ is constructed from this pointer.
  std::shared_ptr<FrameTimes> times_ = std::make_shared<FrameTimes>();
  eventListBuilder events_{times_};
  std::string partial_;
  std::int64_t lineNumber_ = 0;
  bool llh_ = false;
  std::string domain_;
};

}  // namespace

// Any '/' in the first field selects the calendar form; everything else is tried as week and
// seconds of week.
std::optional<tervik::Time> posTimestamp(std::string_view date, std::string_view time) {
  if (date.find('/') != std::string_view::npos) return calendarStamp(date, time);
  return weekStamp(date, time);
}

// The height choice must be exactly "ellipsoidal", which is case-sensitive; any other value is
// refused before a byte is read. Each block reaches the digest before it is parsed. progress runs
// after every block, including one whose parse failed, with a running total of bytes.
tervik::Result<Dataset> loadPOS(const tervik::Context& ctx, datasetFile& file,
                                const std::string& path, const DatasetOptions& options,
                                const LoadProgress& progress) {
  if (options.POSHeight != "ellipsoidal") {
    return tervik::Fail(tervik::Error::New(
        "confirm .pos height is ellipsoidal before importing; MSL height is not interchangeable"));
  }
  posReader reader(path, options);
  sha256 digest;
  std::int64_t read = 0;
  tervik::Error err = file.ReadBlocks(ctx, [&](std::span<const std::uint8_t> block) {
    digest.Add(block);
    tervik::Error blockErr = reader.Block(block);
    read += static_cast<std::int64_t>(block.size());
    if (progress) progress(read, file.Size());
    return blockErr;
  });
  if (err) return tervik::Fail(err);
  return reader.Finish(digest.Hex());
}

}  // namespace korvex::source::detail
