/*
 * Converts Durations to and from Go's duration text and quotes input for the parse errors.
 * FormatDuration writes right to left through backWriter: unit letters first, then the fraction
 * that frac strips of trailing zeros, then the integer, then the sign. ParseDuration reads one
 * number-and-unit term at a time, keeping an unsigned magnitude that is checked against 2^63
 * before each step so it never wraps, and applies the sign only at the end. Every error quotes the
 * original input with detail::TimeQuote.
 */
#include "tervik/base/duration.h"

#include <cstdint>

#include "tervik/base/utf8.h"

namespace tervik {
namespace {

// Writes backwards into the tail of buf, as Go does, so the text is built without reversing.
class backWriter {
 public:
  // The text must fit in 32 bytes; the longest output, "-2562047h47m16.854775808s", takes 25.
  void put(char c) { buf_[--w_] = c; }
  void put(std::string_view s) {
    // Pushing the characters in reverse keeps multi-byte text such as the two-byte µ in reading
    // order.
    for (auto it = s.rbegin(); it != s.rend(); ++it) put(*it);
  }
  // The fraction of v / 10^prec (".12345"), without trailing zeros and without the point when the
  // fraction is zero. Returns v / 10^prec.
  std::uint64_t frac(std::uint64_t v, int prec) {
    bool print = false;
    for (int i = 0; i < prec; ++i) {
      const auto digit = static_cast<char>(v % 10);
      print = print || digit != 0;
      if (print) put(static_cast<char>('0' + digit));
      v /= 10;
    }
    if (print) put('.');
    return v;
  }
  void integer(std::uint64_t v) {
    // Zero still writes a digit, which gives the "0m0s" of "1h0m0s".
    if (v == 0) {
      put('0');
      return;
    }
    for (; v > 0; v /= 10) put(static_cast<char>('0' + v % 10));
  }
  std::string str() const { return std::string(buf_ + w_, sizeof buf_ - w_); }

 private:
  char buf_[32];
  std::size_t w_ = sizeof buf_;
};

}  // namespace

std::string detail::TimeQuote(std::string_view s) {
  constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  while (!s.empty()) {
    const auto c = static_cast<unsigned char>(s[0]);
    if (c >= 0x80 || c < ' ') {
      // A control byte is escaped on its own; a byte at or above 0x80 escapes every byte of the
      // width DecodeRune reports, so "µ" becomes \xc2\xb5.
      std::size_t width = 1;
      if (c >= 0x80) {
        DecodedRune d = DecodeRune(s);
        width = static_cast<std::size_t>(d.width);
      }
      for (std::size_t j = 0; j < width; ++j) {
        const auto b = static_cast<unsigned char>(s[j]);
        out += "\\x";
        out += hex[b >> 4];
        out += hex[b & 0xF];
      }
      s.remove_prefix(width);
      continue;
    }
    // Among printable ASCII only the quote and the backslash need a backslash.
    if (c == '"' || c == '\\') out += '\\';
    out += static_cast<char>(c);
    s.remove_prefix(1);
  }
  out += '"';
  return out;
}

namespace {

constexpr std::uint64_t kMaxMagnitude = std::uint64_t{1} << 63;  // |INT64_MIN|

// 0 means an unknown unit; micro has three spellings, "us" and the two code points listed in
// duration.h.
std::uint64_t unitNanos(std::string_view u) {
  if (u == "ns") return 1;
  if (u == "us" || u == "\u00b5s" || u == "\u03bcs") return 1000;
  if (u == "ms") return 1000000;
  if (u == "s") return 1000000000;
  if (u == "m") return 60ULL * 1000000000;
  if (u == "h") return 3600ULL * 1000000000;
  return 0;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string FormatDuration(Duration d) {
  const std::int64_t ns = d.count();
  const bool neg = ns < 0;
  std::uint64_t u = static_cast<std::uint64_t>(ns);
  // Negating in unsigned arithmetic turns INT64_MIN into 2^63 without signed overflow.
  if (neg) u = 0 - u;

  backWriter w;
  if (u < 1000000000) {
    // Below one second a single smaller unit, e.g. 1.2ms.
    int prec;
    w.put('s');
    if (u == 0) {
      // Zero returns "0s" directly, discarding the 's' already written.
      return "0s";
    } else if (u < 1000) {
      prec = 0;
      w.put('n');
    } else if (u < 1000000) {
      prec = 3;
      w.put("\u00b5");
    } else {
      prec = 6;
      w.put('m');
    }
    // For 2200000ns, prec 6 writes ".2" and returns 2, giving "2.2ms".
    u = w.frac(u, prec);
    w.integer(u);
  } else {
    w.put('s');
    // The nine fraction digits are the nanoseconds; for 90s, frac returns 90 with no point, 90 %
    // 60 writes 30, and the quotient 1 yields "1m30s".
    u = w.frac(u, 9);
    w.integer(u % 60);
    u /= 60;
    if (u > 0) {
      w.put('m');
      w.integer(u % 60);
      u /= 60;
      // Hours are the largest unit because days differ in length.
      if (u > 0) {
        w.put('h');
        w.integer(u);
      }
    }
  }
  if (neg) w.put('-');
  return w.str();
}

Result<Duration> ParseDuration(std::string_view s) {
  const std::string_view orig = s;
  auto invalid = [&] {
    return Fail(Error::New("time: invalid duration " + detail::TimeQuote(orig)));
  };
  // The magnitude may reach 2^63 so that the negative minimum fits; the sign is applied after the
  // loop.
  std::uint64_t d = 0;
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // Only a bare "0", signed or not, is accepted without a unit.
  if (s == "0") return Duration(0);
  if (s.empty()) return invalid();
  while (!s.empty()) {
    if (!(s[0] == '.' || isDigit(s[0]))) return invalid();

    // Integer part; overflow here is an invalid duration.
    std::uint64_t v = 0;
    std::size_t i = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) {
      // Checked before multiplying so v * 10 cannot wrap; the sum is checked after the add.
      if (v > kMaxMagnitude / 10) return invalid();
      v = v * 10 + static_cast<std::uint64_t>(s[i] - '0');
      if (v > kMaxMagnitude) return invalid();
    }
    const bool pre = i > 0;
    s.remove_prefix(i);

    // Fraction; digits past what fits only stop adding precision.
    std::uint64_t f = 0;
    double scale = 1;
    bool post = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      bool overflow = false;
      std::size_t j = 0;
      for (; j < s.size() && isDigit(s[j]); ++j) {
        // Digits past the overflow point are still consumed, so they are not taken for a unit.
        if (overflow) continue;
        if (f > (kMaxMagnitude - 1) / 10) {
          overflow = true;
          continue;
        }
        const std::uint64_t y = f * 10 + static_cast<std::uint64_t>(s[j] - '0');
        if (y > kMaxMagnitude) {
          overflow = true;
          continue;
        }
        f = y;
        // scale ends as 10 to the number of fraction digits kept, the divisor for f.
        scale *= 10;
      }
      post = j > 0;
      s.remove_prefix(j);
    }
    if (!pre && !post) return invalid();  // no digits, e.g. ".s"

    std::size_t k = 0;
    while (k < s.size() && s[k] != '.' && !isDigit(s[k])) ++k;
    if (k == 0)
      return Fail(Error::New("time: missing unit in duration " + detail::TimeQuote(orig)));
    const std::string_view unitText = s.substr(0, k);
    s.remove_prefix(k);
    const std::uint64_t unit = unitNanos(unitText);
    if (unit == 0) {
      return Fail(Error::New("time: unknown unit " + detail::TimeQuote(unitText) + " in duration " +
                             detail::TimeQuote(orig)));
    }
    // Checked before multiplying, so "3000000h" (1.08e19 ns) is rejected instead of wrapping.
    if (v > kMaxMagnitude / unit) return invalid();
    v *= unit;
    if (f > 0) {
      // A double keeps fractions of an hour exact to the nanosecond (at most 3.6e12 ns).
      v += static_cast<std::uint64_t>(static_cast<double>(f) * (static_cast<double>(unit) / scale));
      if (v > kMaxMagnitude) return invalid();
    }
    d += v;
    if (d > kMaxMagnitude) return invalid();
  }
  // Unsigned negation maps a magnitude of 2^63 to INT64_MIN, so "-9223372036854775808ns" parses.
  if (neg) return Duration(static_cast<std::int64_t>(0 - d));
  // A positive result must stay below 2^63, one less than the largest magnitude allowed when
  // negative.
  if (d > kMaxMagnitude - 1) return invalid();
  return Duration(static_cast<std::int64_t>(d));
}

}  // namespace tervik
