#include "tervik/base/strconv.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <system_error>

#include "tervik/base/utf8.h"

namespace tervik {

const Error ErrSyntax = Error::New("invalid syntax");
const Error ErrRange = Error::New("value out of range");

namespace {

constexpr char lowerHex[] = "0123456789abcdef";

// Lower-cases ASCII letters; other bytes may map to other non-letters, which is harmless where
// the result is only compared with letters.
constexpr char lower(char c) { return static_cast<char>(c | ('x' - 'X')); }

Error numError(std::string_view fn, std::string_view s, const Error& cause) {
  std::string text = "strconv.";
  text += fn;
  text += ": parsing ";
  AppendQuote(text, s);
  text += ": ";
  text += cause.Text();
  return Error::Wrapping(std::move(text), cause);
}

// Go's underscoreOK: underscores may only sit between digits, or between a base prefix and a digit.
bool underscoreOK(std::string_view s) {
  char saw = '^';  // '^' start, '0' digit or prefix, '_' underscore, '!' anything else
  std::size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' &&
      (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if ((c >= '0' && c <= '9') || (hex && lower(c) >= 'a' && lower(c) <= 'f')) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

std::size_t commonPrefixLenIgnoreCase(std::string_view s, std::string_view prefix) {
  const std::size_t n = std::min(s.size(), prefix.size());
  for (std::size_t i = 0; i < n; ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c != prefix[i]) return i;
  }
  return n;
}

// Go's special(): a possibly signed "inf"/"infinity", or an unsigned "nan", at the start of s.
// Returns the number of bytes matched, 0 when none.
std::size_t special(std::string_view s, double& value) {
  if (s.empty()) return 0;
  double sign = 1;
  std::size_t nsign = 0;
  const char c = s[0];
  if (c == '+' || c == '-' || c == 'i' || c == 'I') {
    if (c == '+' || c == '-') {
      if (c == '-') sign = -1;
      nsign = 1;
      s.remove_prefix(1);
    }
    std::size_t n = commonPrefixLenIgnoreCase(s, "infinity");
    if (n > 3 && n < 8) n = 3;  // "inf" followed by something other than the rest of "infinity"
    if (n == 3 || n == 8) {
      value = sign * std::numeric_limits<double>::infinity();
      return nsign + n;
    }
  } else if ((c == 'n' || c == 'N') && commonPrefixLenIgnoreCase(s, "nan") == 3) {
    value = std::numeric_limits<double>::quiet_NaN();
    return 3;
  }
  return 0;
}

// What readFloat learned about the text of a finite number.
struct floatText {
  bool neg = false;
  bool hex = false;
  bool underscores = false;
  std::size_t mantBegin = 0, mantEnd = 0;  // mantissa digits and point, after sign and "0x"
  std::size_t expDigits = 0;               // bytes after the exponent sign (0: no exponent)
  int exp = 0;                             // exponent value, saturating like Go's
  long dp = 0;  // point position relative to the first significant digit, exponent included
  bool nonzero = false;
  std::size_t end = 0;  // bytes consumed
};

// Go's readFloat, without accumulating the mantissa (std::from_chars does the rounding).
bool readFloat(std::string_view s, floatText& t) {
  std::size_t i = 0;
  if (s.empty()) return false;
  if (s[0] == '+') {
    ++i;
  } else if (s[0] == '-') {
    t.neg = true;
    ++i;
  }
  char expChar = 'e';
  if (i + 2 < s.size() && s[i] == '0' && lower(s[i + 1]) == 'x') {
    i += 2;
    expChar = 'p';
    t.hex = true;
  }
  t.mantBegin = i;
  bool sawdot = false, sawdigits = false;
  long nd = 0, dp = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '_') {
      t.underscores = true;
    } else if (c == '.') {
      if (sawdot) break;
      sawdot = true;
      dp = nd;
    } else if ((c >= '0' && c <= '9') || (t.hex && lower(c) >= 'a' && lower(c) <= 'f')) {
      sawdigits = true;
      if (c == '0' && nd == 0) {  // leading zeros are not significant
        --dp;
        continue;
      }
      ++nd;
    } else {
      break;
    }
  }
  if (!sawdigits) return false;
  t.mantEnd = i;
  if (!sawdot) dp = nd;
  if (t.hex) dp *= 4;

  if (i < s.size() && lower(s[i]) == expChar) {
    ++i;
    if (i >= s.size()) return false;
    int esign = 1;
    if (s[i] == '+') {
      ++i;
    } else if (s[i] == '-') {
      ++i;
      esign = -1;
    }
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    const std::size_t expStart = i;
    int e = 0;
    for (; i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '_'); ++i) {
      if (s[i] == '_') {
        t.underscores = true;
        continue;
      }
      if (e < 10000) e = e * 10 + (s[i] - '0');
    }
    t.expDigits = i - expStart;
    t.exp = e * esign;
    dp += t.exp;
  } else if (t.hex) {
    return false;  // a hexadecimal mantissa needs a "p" exponent
  }
  t.dp = dp;
  t.nonzero = nd > 0;
  t.end = i;
  if (t.underscores && !underscoreOK(s.substr(0, i))) return false;
  return true;
}

}  // namespace

Result<double> ParseFloat(std::string_view s) {
  constexpr std::string_view fn = "ParseFloat";
  double special_value = 0;
  if (std::size_t n = special(s, special_value); n > 0) {
    if (n != s.size()) return Fail(numError(fn, s, ErrSyntax));
    return special_value;
  }
  floatText t;
  if (!readFloat(s, t) || t.end != s.size()) return Fail(numError(fn, s, ErrSyntax));

  // std::from_chars takes the same decimal grammar minus '+' and underscores; anything else
  // (hexadecimal, underscores, a '+' sign, long exponents) is rewritten into a plain form first.
  double value = 0;
  std::from_chars_result r{};
  std::string plain;
  const bool direct = !t.hex && !t.underscores && s[0] != '+' && t.expDigits <= 5;
  if (direct) {
    r = std::from_chars(s.data(), s.data() + s.size(), value);
    if (r.ec == std::errc() && r.ptr != s.data() + s.size()) r.ec = std::errc::invalid_argument;
  } else {
    plain.reserve(t.mantEnd - t.mantBegin + 10);
    if (t.neg) plain += '-';
    for (std::size_t i = t.mantBegin; i < t.mantEnd; ++i) {
      if (s[i] != '_') plain += s[i];
    }
    if (t.expDigits > 0) {
      plain += t.hex ? 'p' : 'e';
      plain += std::to_string(t.exp);
    }
    r = std::from_chars(plain.data(), plain.data() + plain.size(), value,
                        t.hex ? std::chars_format::hex : std::chars_format::general);
    if (r.ec == std::errc() && r.ptr != plain.data() + plain.size()) {
      r.ec = std::errc::invalid_argument;
    }
  }
  if (r.ec == std::errc::result_out_of_range) {
    // Values of at least 1 can only overflow; smaller ones can only underflow, which Go accepts.
    if (t.nonzero && t.dp > 0) return Fail(numError(fn, s, ErrRange));
    return t.neg ? -0.0 : 0.0;
  }
  if (r.ec != std::errc()) return Fail(numError(fn, s, ErrSyntax));
  return value;
}

namespace {

// ParseUint's work on `s` (no sign), reporting errors under `fn` with the text `quoted` (ParseInt
// passes its whole input, sign included).
Result<std::uint64_t> parseUint(std::string_view fn, std::string_view s, std::string_view quoted,
                                int base, int bitSize) {
  if (s.empty()) return Fail(numError(fn, quoted, ErrSyntax));
  const std::string_view input = s;
  const bool base0 = base == 0;
  if (base == 0) {
    base = 10;
    if (s[0] == '0') {
      if (s.size() >= 3 && lower(s[1]) == 'b') {
        base = 2;
        s.remove_prefix(2);
      } else if (s.size() >= 3 && lower(s[1]) == 'o') {
        base = 8;
        s.remove_prefix(2);
      } else if (s.size() >= 3 && lower(s[1]) == 'x') {
        base = 16;
        s.remove_prefix(2);
      } else {
        base = 8;
        s.remove_prefix(1);
      }
    }
  } else if (base < 2 || base > 36) {
    return Fail(numError(fn, quoted, Errorf("invalid base {}", base)));
  }
  if (bitSize == 0) {
    bitSize = 64;
  } else if (bitSize < 0 || bitSize > 64) {
    return Fail(numError(fn, quoted, Errorf("invalid bit size {}", bitSize)));
  }

  const std::uint64_t cutoff = UINT64_MAX / static_cast<std::uint64_t>(base) + 1;
  const std::uint64_t maxVal = bitSize == 64 ? UINT64_MAX : (std::uint64_t{1} << bitSize) - 1;
  bool underscores = false;
  std::uint64_t n = 0;
  for (const char c : s) {
    unsigned d;
    if (c == '_' && base0) {
      underscores = true;
      continue;
    } else if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (lower(c) >= 'a' && lower(c) <= 'z') {
      d = static_cast<unsigned>(lower(c) - 'a' + 10);
    } else {
      return Fail(numError(fn, quoted, ErrSyntax));
    }
    if (d >= static_cast<unsigned>(base)) return Fail(numError(fn, quoted, ErrSyntax));
    // Like Go, overflow is reported as soon as it happens, even if a bad digit follows.
    if (n >= cutoff) return Fail(numError(fn, quoted, ErrRange));
    n *= static_cast<std::uint64_t>(base);
    const std::uint64_t n1 = n + d;
    if (n1 < n || n1 > maxVal) return Fail(numError(fn, quoted, ErrRange));
    n = n1;
  }
  if (underscores && !underscoreOK(input)) return Fail(numError(fn, quoted, ErrSyntax));
  return n;
}

Result<std::int64_t> parseInt(std::string_view fn, std::string_view s, int base, int bitSize) {
  if (s.empty()) return Fail(numError(fn, s, ErrSyntax));
  std::string_view digits = s;
  bool neg = false;
  if (s[0] == '+') {
    digits.remove_prefix(1);
  } else if (s[0] == '-') {
    neg = true;
    digits.remove_prefix(1);
  }
  auto un = parseUint(fn, digits, s, base, bitSize);
  if (!un) return Fail(un.error());
  if (bitSize == 0) bitSize = 64;
  const std::uint64_t cutoff = std::uint64_t{1} << (bitSize - 1);
  if ((!neg && *un >= cutoff) || (neg && *un > cutoff)) return Fail(numError(fn, s, ErrRange));
  // Two's complement wrap gives the right value for the most negative number as well.
  return neg ? static_cast<std::int64_t>(0 - *un) : static_cast<std::int64_t>(*un);
}

}  // namespace

Result<std::uint64_t> ParseUint(std::string_view s, int base, int bitSize) {
  return parseUint("ParseUint", s, s, base, bitSize);
}

Result<std::int64_t> ParseInt(std::string_view s, int base, int bitSize) {
  return parseInt("ParseInt", s, base, bitSize);
}

Result<int> Atoi(std::string_view s) {
  // Short unsigned decimals are most of what is parsed (NMEA fields): up to nine digits cannot
  // overflow an int, so Go's rules reduce to the digits' value.
  if (!s.empty() && s.size() <= 9) {
    int v = 0;
    std::size_t i = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + (s[i] - '0');
    if (i == s.size()) return v;
  }
  auto v = parseInt("Atoi", s, 10, static_cast<int>(sizeof(int) * CHAR_BIT));
  if (!v) return Fail(v.error());
  return static_cast<int>(*v);
}

Result<bool> ParseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "true" || s == "TRUE" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "false" || s == "FALSE" || s == "False") {
    return false;
  }
  return Fail(numError("ParseBool", s, ErrSyntax));
}

std::string FormatFloat(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  // to_chars gives the shortest round-trip digits; only the layout is Go's.
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  const std::size_t ePos = sci.find('e');
  int exp = 0;
  std::from_chars(sci.data() + ePos + (sci[ePos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);
  const bool neg = sci[0] == '-';
  std::string digits;
  for (char c : sci.substr(neg ? 1 : 0, ePos - (neg ? 1 : 0))) {
    if (c != '.') digits += c;
  }
  if (digits == "0") return neg ? "-0" : "0";
  if (exp < -4 || exp >= 6) return std::string(sci);

  std::string out;
  if (neg) out += '-';
  const int dp = exp + 1;  // digits before the decimal point
  const int nd = static_cast<int>(digits.size());
  if (dp <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-dp), '0');
    out += digits;
  } else if (dp >= nd) {
    out += digits;
    out.append(static_cast<std::size_t>(dp - nd), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(dp));
    out += '.';
    out.append(digits, static_cast<std::size_t>(dp));
  }
  return out;
}

bool IsPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  if (r <= 0xA0) return false;  // C1 controls and no-break space
  struct Range {
    char32_t lo, hi;
  };
  // Code points above U+00A0 that Go does not print: separators, format characters, surrogates,
  // private use and unassigned planes. Sorted.
  static constexpr Range notPrint[] = {
      {0x00AD, 0x00AD},    {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
      {0x070F, 0x070F},    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x1680, 0x1680},
      {0x180E, 0x180E},    {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x206F},
      {0x3000, 0x3000},    {0xD800, 0xF8FF},   {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},
      {0xFFF0, 0xFFFB},    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
      {0x1BCA0, 0x1BCA3},  {0x1D173, 0x1D17A}, {0x40000, 0xDFFFF}, {0xE0000, 0xE00FF},
      {0xE01F0, 0x10FFFF},
  };
  if ((r & 0xFFFE) == 0xFFFE) return false;  // the noncharacters at the end of every plane
  for (const Range& range : notPrint) {
    if (r < range.lo) return true;
    if (r <= range.hi) return false;
  }
  return true;
}

void AppendQuote(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size() + 2);
  out += '"';
  while (!s.empty()) {
    const auto b = static_cast<unsigned char>(s[0]);
    DecodedRune d = b < 0x80 ? DecodedRune{b, 1} : DecodeRune(s);
    s.remove_prefix(static_cast<std::size_t>(d.width));
    const char32_t r = d.rune;
    if (d.width == 1 && r == RuneError) {
      out += "\\x";
      out += lowerHex[b >> 4];
      out += lowerHex[b & 0xF];
      continue;
    }
    if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
      continue;
    }
    if (IsPrint(r)) {
      AppendRune(out, r);
      continue;
    }
    switch (r) {
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (r < ' ' || r == 0x7F) {
          out += "\\x";
          out += lowerHex[(r >> 4) & 0xF];
          out += lowerHex[r & 0xF];
        } else if (r < 0x10000) {
          out += "\\u";
          for (int shift = 12; shift >= 0; shift -= 4) out += lowerHex[(r >> shift) & 0xF];
        } else {
          out += "\\U";
          for (int shift = 28; shift >= 0; shift -= 4) out += lowerHex[(r >> shift) & 0xF];
        }
    }
  }
  out += '"';
}

std::string Quote(std::string_view s) {
  std::string out;
  AppendQuote(out, s);
  return out;
}

Result<std::string> Unquote(std::string_view s) {
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return Fail(ErrSyntax);
  s = s.substr(1, s.size() - 2);
  std::string out;
  out.reserve(s.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  while (!s.empty()) {
    const char c = s.front();
    if (c == '"' || c == '\n') return Fail(ErrSyntax);
    if (c != '\\') {
      out += c;
      s.remove_prefix(1);
      continue;
    }
    if (s.size() < 2) return Fail(ErrSyntax);
    const char e = s[1];
    s.remove_prefix(2);
    switch (e) {
      case 'a': out += '\a'; continue;
      case 'b': out += '\b'; continue;
      case 'f': out += '\f'; continue;
      case 'n': out += '\n'; continue;
      case 'r': out += '\r'; continue;
      case 't': out += '\t'; continue;
      case 'v': out += '\v'; continue;
      case '\\': out += '\\'; continue;
      case '"': out += '"'; continue;
      default: break;
    }
    if (e >= '0' && e <= '7') {
      if (s.size() < 2) return Fail(ErrSyntax);
      int v = e - '0';
      for (int i = 0; i < 2; ++i) {
        if (s[i] < '0' || s[i] > '7') return Fail(ErrSyntax);
        v = v * 8 + (s[i] - '0');
      }
      if (v > 255) return Fail(ErrSyntax);
      out += static_cast<char>(v);
      s.remove_prefix(2);
      continue;
    }
    const std::size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
    if (digits == 0 || s.size() < digits) return Fail(ErrSyntax);
    char32_t v = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      const int d = hex(s[i]);
      if (d < 0) return Fail(ErrSyntax);
      v = v * 16 + static_cast<char32_t>(d);
    }
    s.remove_prefix(digits);
    if (e == 'x') {
      out += static_cast<char>(v);
    } else {
      if (!ValidRune(v)) return Fail(ErrSyntax);
      AppendRune(out, v);
    }
  }
  return out;
}

}  // namespace tervik
