/*
 * Decodes and encodes UTF-8 by hand with Go's rules. DecodeRune sorts the first byte by range and
 * narrows the allowed second byte for start bytes that could begin an overlong, surrogate or
 * out-of-range form. Any failure yields RuneError with width 1. DecodeLastRune reuses DecodeRune
 * from the nearest start byte, and AppendRune writes one to four bytes.
 */
#include "tervik/base/utf8.h"

namespace tervik {

DecodedRune DecodeRune(std::string_view s) {
  if (s.empty()) return {RuneError, 0};
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  int n = 0;
  char32_t r = 0;
  // The accepted range of the second byte narrows for E0/ED/F0/F4 so that overlong forms,
  // surrogates and values above U+10FFFF are rejected without decoding them first.
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 could start only overlong two-byte forms, so they fall to the error branch with the
  // bytes above F4.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    r = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    r = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    r = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {RuneError, 1};
  }
  // A truncated sequence reports width 1, not its partial length, so callers resume at the next
  // byte.
  if (static_cast<int>(s.size()) < n) return {RuneError, 1};
  for (int i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Only the second byte uses the narrowed range; later bytes need only be continuation bytes.
    if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return {RuneError, 1};
    r = (r << 6) | (b & 0x3F);
  }
  return {r, n};
}

DecodedRune DecodeLastRune(std::string_view s) {
  if (s.empty()) return {RuneError, 0};
  const auto last = static_cast<unsigned char>(s.back());
  if (last < 0x80) return {last, 1};
  // Walk back over continuation bytes to the nearest possible start byte (at most 4 bytes).
  std::size_t start = s.size() - 1;
  // Looks back over at most three continuation bytes, the most a four-byte sequence has.
  const std::size_t limit = s.size() >= 4 ? s.size() - 4 : 0;
  while (start > limit && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  DecodedRune d = DecodeRune(s.substr(start));
  // The decoded sequence must end exactly at the end of `s`; otherwise only the last byte is
  // reported, as invalid.
  if (start + static_cast<std::size_t>(d.width) != s.size()) return {RuneError, 1};
  return d;
}

bool ValidRune(char32_t r) { return r <= MaxRune && !(r >= 0xD800 && r <= 0xDFFF); }

void AppendRune(std::string& out, char32_t r) {
  // Surrogates and values above MaxRune are written as RuneError instead.
  if (!ValidRune(r)) r = RuneError;
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

}  // namespace tervik
