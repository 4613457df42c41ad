#include "internal/source/utc_clock.h"

#include <cmath>

#include <fmt/format.h>

#include "tervik/base/strconv.h"

namespace korvex::source {
namespace {

constexpr double kDay = 86400;
constexpr double kHalfDay = 43200;

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::optional<int> number(std::string_view text) {
  auto v = tervik::Atoi(text);
  if (!v) return std::nullopt;
  return *v;
}

bool validDate(int year, int month, int day) {
  if (year < tervik::Time::kFirstWholeYear || year > tervik::Time::kLastWholeYear) return false;
  if (month < 1 || month > 12 || day < 1) return false;
  // Go's time.Date normalises out-of-range days; a date that does not survive the round trip
  // is not a real date.
  tervik::CivilTime c = tervik::Civil(tervik::Time::Date(year, month, day, 0, 0, 0, 0), true);
  return c.year == year && c.month == month && c.day == day;
}

tervik::Time dateOrZero(std::optional<int> year, std::optional<int> month, std::optional<int> day) {
  if (!year || !month || !day || !validDate(*year, *month, *day)) return {};
  return tervik::Time::Date(*year, *month, *day, 0, 0, 0, 0);
}

tervik::Time atSeconds(const tervik::Time& midnight, double seconds) {
  return midnight.Add(tervik::Duration(std::llround(seconds * 1e9)));
}

tervik::Time midnightOf(const tervik::Time& t) {
  tervik::CivilTime c = tervik::Civil(t, true);
  return tervik::Time::Date(c.year, c.month, c.day, 0, 0, 0, 0);
}

}  // namespace

std::optional<double> TimeOfDay(std::string_view text) {
  auto parsed = tervik::ParseFloat(text);
  if (!parsed || !std::isfinite(*parsed) || *parsed < 0) return std::nullopt;
  const double v = *parsed;
  const double h = std::floor(v / 10000);
  const double m = std::fmod(std::floor(v / 100), 100);
  const double s = std::fmod(v, 100);
  if (h > 23 || m > 59 || s >= 60) return std::nullopt;
  return 3600 * h + 60 * m + s;
}

std::optional<double> UTCClock::Next(std::string_view timeText) {
  auto seconds = TimeOfDay(timeText);
  if (!seconds) return std::nullopt;
  double t = *seconds;
  if (initialized_) {
    t += std::floor(last_ / kDay) * kDay;
    if (t - last_ < -kHalfDay) t += kDay;
    if (t - last_ > kHalfDay) t -= kDay;
    if (t < last_) return std::nullopt;
  }
  last_ = t;
  initialized_ = true;
  return t;
}

tervik::Time ReceiverDate(const tervik::nmea::NMEASentence& sentence) {
  const auto& f = sentence.Fields;
  if (endsWith(sentence.Type, "RMC") && f.size() > 8) {
    const std::string& d = f[8];
    if (d.size() != 6) return {};
    auto yy = number(std::string_view(d).substr(4, 2));
    // Two-digit years as Go reads them: 69-99 are 1969-1999, 00-68 are 2000-2068.
    std::optional<int> year;
    if (yy) year = *yy + (*yy >= 69 ? 1900 : 2000);
    return dateOrZero(year, number(std::string_view(d).substr(2, 2)),
                      number(std::string_view(d).substr(0, 2)));
  }
  if (endsWith(sentence.Type, "ZDA") && f.size() >= 4) {
    return dateOrZero(number(f[3]), number(f[2]), number(f[1]));
  }
  return {};
}

tervik::Time ReadPositionDate(const tervik::nmea::NMEASentence& sentence) {
  tervik::Time date = ReceiverDate(sentence);
  if (date.IsZero() || sentence.Fields.empty()) return {};
  auto seconds = TimeOfDay(sentence.Fields[0]);
  if (!seconds) return {};
  return atSeconds(date, *seconds);
}

tervik::Time PositionUTC(const tervik::Time& anchor, std::string_view timeText) {
  if (anchor.IsZero()) return {};
  auto seconds = TimeOfDay(timeText);
  if (!seconds) return {};
  tervik::Time t = atSeconds(midnightOf(anchor), *seconds);
  const auto halfDay = std::chrono::hours(12);
  if (anchor.Sub(t) > halfDay) t = t.Add(std::chrono::hours(24));
  else if (t.Sub(anchor) > halfDay) t = t.Add(-std::chrono::hours(24));
  return t;
}

std::string UTCText(std::string_view timeText, const tervik::Time& date) {
  auto seconds = TimeOfDay(timeText);
  if (!seconds) return std::string(timeText);
  const int h = static_cast<int>(*seconds / 3600);
  const int m = static_cast<int>(std::fmod(*seconds, 3600) / 60);
  const double s = std::fmod(*seconds, 60);
  std::string clock = fmt::format("{:02d}:{:02d}:{:05.2f}", h, m, s);
  if (date.IsZero()) return clock;
  tervik::CivilTime c = tervik::Civil(date, true);
  return fmt::format("{:02d}-{:02d}-{:02d} {}", c.year % 100, c.month, c.day, clock);
}

}  // namespace korvex::source
