#include "internal/rtcm/summary.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "tervik/base/time.h"

namespace korvex::rtcm::detail {
namespace {

constexpr double kDay = 86400;
constexpr double kWeek = 604800;

// Moves `s` by one period towards `ref` when it lies more than half a period away.
double unwrap(double s, double ref, double period) {
  if (s < ref - period / 2) return s + period;
  if (s > ref + period / 2) return s - period;
  return s;
}

// The reference of a message as the summary uses it: only to decide whether an epoch lies more
// than half a period from it. An estimate from the reception time's nanoseconds, which takes no
// division, decides every epoch farther than a millisecond from those boundaries (the estimate is
// off by microseconds at most); the others, and a reference close to the end of its week or day,
// take referenceTimeOf's exact values. The divisions of those are most of a summary's latency.
class messageReference {
 public:
  explicit messageReference(const ReferenceTime& exact) : reference_(exact), exact_(true) {}

  explicit messageReference(const tervik::rtcm::RTCMMessage& msg) : msg_(&msg) {
    const double x = static_cast<double>(msg.Timestamp.UnixNano()) * 1e-9 + 4 * kDay;
    if (msg.Timestamp.IsZero() || !(x > 0 && x < 0x1p52)) {
      becomeExact();
      return;
    }
    reference_.weekSeconds = x - static_cast<double>(static_cast<std::int64_t>(x * (1 / kWeek))) * kWeek;
    reference_.daySeconds = reference_.weekSeconds -
                            static_cast<double>(static_cast<std::int64_t>(reference_.weekSeconds * (1 / kDay))) * kDay;
    if (nearEdge(reference_.weekSeconds, kWeek) || nearEdge(reference_.daySeconds, kDay)) becomeExact();
  }

  double weekUnwrapped(double s) { return unwrapped(s, kWeek, &ReferenceTime::weekSeconds); }
  double dayUnwrapped(double s) { return unwrapped(s, kDay, &ReferenceTime::daySeconds); }

 private:
  static constexpr double kMargin = 1e-3;

  static bool nearEdge(double v, double period) { return v < kMargin || v > period - kMargin; }

  void becomeExact() {
    reference_ = referenceTimeOf(*msg_);
    exact_ = true;
  }

  double unwrapped(double s, double period, double ReferenceTime::*part) {
    const double ref = reference_.*part;
    if (!exact_ && (std::abs(s - (ref - period / 2)) < kMargin || std::abs(s - (ref + period / 2)) < kMargin)) {
      becomeExact();
    }
    return unwrap(s, reference_.*part, period);
  }

  const tervik::rtcm::RTCMMessage* msg_ = nullptr;
  ReferenceTime reference_;
  bool exact_ = false;
};

// GLONASS time of day (UTC + 3 h) as GPS time of day (UTC + 18 s).
double glonassToGPSDay(double s, messageReference& ref) { return ref.dayUnwrapped(s) - 10800 + 18; }

bool prefixWithoutTime(int type) {
  return type == 1005 || type == 1019 || type == 1020 || type == 1042 || type == 1044 || type == 1046;
}

template <typename T>
const T* as(const DecodedRecord* record) {
  return record ? std::get_if<T>(record) : nullptr;
}

std::optional<bool> syncFlag(const DecodedRecord* record) {
  if (const auto* m = as<MSMData>(record)) return m->Header.MultipleMessage;
  if (const auto* s = as<SSROrbitClockCorrection>(record)) return s->Header.MultipleMessage;
  if (const auto* s = as<SSRCodeBiasCorrection>(record)) return s->Header.MultipleMessage;
  if (const auto* s = as<SSRPhaseBiasCorrection>(record)) return s->Header.MultipleMessage;
  return std::nullopt;
}

// "hh:mm:ss.cc"; every part is 0 to 99.
using Clock = std::array<char, 11>;

// "00" to "99": the numbers of a summary are written two digits at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void putPair(char* out, unsigned v) { std::memcpy(out, kDigitPairs + 2 * v, 2); }

Clock clockText(int h, int m, int s, int hundredths) {
  Clock out = {'0', '0', ':', '0', '0', ':', '0', '0', '.', '0', '0'};
  putPair(out.data(), static_cast<unsigned>(h));
  putPair(out.data() + 3, static_cast<unsigned>(m));
  putPair(out.data() + 6, static_cast<unsigned>(s));
  putPair(out.data() + 9, static_cast<unsigned>(hundredths));
  return out;
}

Clock clockOfSeconds(double seconds) {
  // A floored modulo: a negative time (an epoch just before the reference's week or day began)
  // is shown as the time before midnight that it is.
  double x = wholePeriodModulo(seconds, kDay);
  if (x < 0) x += kDay;
  if (x >= kDay) x = 0;  // -1e-20 + one day rounds up to a whole day
  // Truncation is the floor here (x and the rounded hundredths are not negative), and unlike
  // std::floor it needs no library call on the baseline instruction set.
  auto total = static_cast<long long>(x);
  const double whole = static_cast<double>(total);
  int hundredths = static_cast<int>(0.5 + (x - whole) * 100);
  int h = static_cast<int>(total / 3600);
  int m = static_cast<int>(total / 60 % 60);
  int s = static_cast<int>(total % 60);
  if (hundredths >= 100) {
    hundredths = 0;
    if (++s == 60) {
      s = 0;
      if (++m == 60) {
        m = 0;
        if (++h == 24) h = 0;
      }
    }
  }
  return clockText(h, m, s, hundredths);
}

Clock msmEpochClock(const MSMHeader& header, messageReference& ref) {
  double e = header.Epoch / 1000.0;
  if (header.GNSSID == 5) e += 14;
  if (header.GNSSID == 1) return clockOfSeconds(glonassToGPSDay(e, ref));
  return clockOfSeconds(ref.weekUnwrapped(e));
}

Clock ssrEpochClock(const SSRHeader& h, messageReference& ref) {
  const double s = h.Epoch;
  if (h.GNSSID == 1) return clockOfSeconds(glonassToGPSDay(s, ref));
  return clockOfSeconds(ref.weekUnwrapped(s));
}

std::optional<Clock> epochClock(const DecodedRecord& record, messageReference& ref) {
  if (const auto* o = std::get_if<ObservationData>(&record)) {
    if (o->Time.IsZero()) return std::nullopt;
    const tervik::CivilTime c = tervik::Civil(o->Time, true);
    return clockText(c.hour, c.minute, c.second, static_cast<int>(c.nanosecond / 10'000'000));
  }
  if (const auto* m = std::get_if<MSMData>(&record)) return msmEpochClock(m->Header, ref);
  if (const auto* s = std::get_if<SSROrbitClockCorrection>(&record)) return ssrEpochClock(s->Header, ref);
  if (const auto* s = std::get_if<SSRCodeBiasCorrection>(&record)) return ssrEpochClock(s->Header, ref);
  if (const auto* s = std::get_if<SSRPhaseBiasCorrection>(&record)) return ssrEpochClock(s->Header, ref);
  // Ephemerides have epochs too, but their summaries carry no time.
  return std::nullopt;
}

std::string textOf(const Clock& c) { return std::string(c.data(), c.size()); }

// The summary line as it is put together: in a buffer on the stack, which nearly every line fits,
// and copied to its string in one piece. Each append to a std::string is a call of its own; here
// the pieces of known length are plain moves.
class lineWriter {
 public:
  explicit lineWriter(std::string& out) : out_(out) {}
  lineWriter(const lineWriter&) = delete;
  lineWriter& operator=(const lineWriter&) = delete;
  ~lineWriter() { out_.append(buffer_, size_); }

  void put(std::string_view text) {
    if (text.size() > sizeof buffer_ - size_) return spill(text);
    std::memcpy(buffer_ + size_, text.data(), text.size());
    size_ += text.size();
  }

  // The decimal text of `v` with at least `digits` digits, as fmt's "{:0<digits>d}" writes it:
  // the summary of every message holds two or three numbers, and the general formatter costs
  // more than the rest of the line.
  void putDecimal(int v, int digits) {
    char text[16];
    char* const end = text + sizeof text;
    char* p = end;
    auto magnitude = static_cast<unsigned>(v);
    if (v < 0) magnitude = 0u - magnitude;
    for (; magnitude >= 100; magnitude /= 100) putPair(p -= 2, magnitude % 100);
    if (magnitude >= 10) {
      putPair(p -= 2, magnitude);
    } else {
      *--p = static_cast<char>('0' + magnitude);
    }
    while (end - p < (v < 0 ? digits - 1 : digits)) *--p = '0';  // the sign counts towards the width
    if (v < 0) *--p = '-';
    put(std::string_view(p, static_cast<std::size_t>(end - p)));
  }

 private:
  // Out of line, so that put stays small enough to be inlined with the lengths known.
  [[gnu::noinline]] void spill(std::string_view text) {
    out_.append(buffer_, size_);
    size_ = 0;
    if (text.size() > sizeof buffer_) {
      out_ += text;
    } else {
      std::memcpy(buffer_, text.data(), text.size());
      size_ = text.size();
    }
  }

  std::string& out_;
  char buffer_[256];
  std::size_t size_ = 0;
};

}  // namespace

double wholePeriodModulo(double x, double period) {
  // Below 2^52 the quotient taken with the reciprocal is the true floor, or one off either way
  // when x lies within rounding of a whole period; q * period is a whole number that a double
  // holds. With a period of whole multiples of 128 s (a day and a week are), every difference
  // formed here is on the grid of x's last bit and no larger than x, so it is exact; fmod's result
  // is exact too, and both agree to the bit. Zeros keep their sign through fmod alone.
  if (!(x > 0 && x < 0x1p52)) return std::fmod(x, period);
  const double q = static_cast<double>(static_cast<std::int64_t>(x * (1 / period)));
  const double r = x - q * period;
  if (r < 0) return r + period;
  return r >= period ? r - period : r;
}

ReferenceTime referenceTimeOf(const tervik::rtcm::RTCMMessage& msg) {
  const tervik::Time t = msg.Timestamp.IsZero() ? tervik::Time::Now() : msg.Timestamp;
  // 1970-01-01 was a Thursday: Sunday 00:00 UTC came three days earlier in the week.
  const double unix = static_cast<double>(t.UnixNano()) / 1e9;
  const double week = wholePeriodModulo(unix + 4 * kDay, kWeek);
  return {.weekSeconds = week, .daySeconds = wholePeriodModulo(week, kDay)};
}

std::string formatFromSecondsFloat(double seconds) { return textOf(clockOfSeconds(seconds)); }

std::string formatMSMEpoch(const MSMHeader& header, const ReferenceTime& ref) {
  messageReference exact(ref);
  return textOf(msmEpochClock(header, exact));
}

std::optional<std::string> decodedTimeText(const DecodedRecord& record, const ReferenceTime& ref) {
  messageReference exact(ref);
  const std::optional<Clock> c = epochClock(record, exact);
  if (!c) return std::nullopt;
  return textOf(*c);
}

void appendSummary(std::string& out, const tervik::rtcm::RTCMMessage& msg, const DecodedRecord* record) {
  lineWriter line(out);
  line.put("RTCM ");
  line.putDecimal(msg.Type, 1);
  line.put("(");
  line.putDecimal(msg.Length, 3);
  line.put("): ");
  if (!prefixWithoutTime(msg.Type)) {
    std::optional<Clock> epoch;
    if (record) {
      messageReference ref(msg);
      epoch = epochClock(*record, ref);
    }
    line.put(epoch ? std::string_view(epoch->data(), epoch->size()) : "--:--:--.--");
    line.put(" ");
  }
  const std::string_view description = messageTypeDescription(msg.Type);
  if (const auto* s = as<StationCoordinatesAlt>(record)) {
    line.put(s->String());
  } else if (const auto* s = as<StationCoordinates>(record)) {
    line.put(s->String());
  } else if (description.empty()) {
    line.put("Unknown (");
    line.putDecimal(msg.Type, 1);
    line.put(")");
  } else {
    line.put(description);
  }
  if (const auto* m = as<MSMData>(record)) {
    line.put(", Sats=");
    line.putDecimal(m->Header.NumSatellites, 1);
    line.put(", Cells=");
    line.putDecimal(m->Header.NumCells, 1);
    std::array<const std::string*, 32> names;
    const std::size_t n = signalNamesOf(m->Header.GNSSID, m->Header.SignalMask, names);
    if (n != 0) line.put(",");  // no names: the short form
    for (std::size_t i = 0; i < n; ++i) {
      line.put(" ");
      line.put(*names[i]);
    }
  }
  if (const auto sync = syncFlag(record)) line.put(*sync ? ", sync=1" : ", sync=0");
}

std::string updateSummaryFromDecoded(const tervik::rtcm::RTCMMessage& msg, const DecodedRecord* record) {
  std::string out;
  appendSummary(out, msg, record);
  return out;
}

}  // namespace korvex::rtcm::detail
