#include "tervik/base/strings.h"

#include "tervik/base/utf8.h"

namespace tervik {
namespace {

bool isAsciiSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trimLeftUnicode(std::string_view s) {
  while (!s.empty()) {
    DecodedRune d = DecodeRune(s);
    if (!IsSpace(d.rune)) break;  // an invalid byte decodes as RuneError, which is not space
    s.remove_prefix(static_cast<std::size_t>(d.width));
  }
  return s;
}

std::string_view trimRightUnicode(std::string_view s) {
  while (!s.empty()) {
    DecodedRune d = DecodeLastRune(s);
    if (!IsSpace(d.rune)) break;
    s.remove_suffix(static_cast<std::size_t>(d.width));
  }
  return s;
}

}  // namespace

bool IsSpace(char32_t r) {
  if (r <= 0xFF) {
    return r == ' ' || (r >= '\t' && r <= '\r') || r == 0x85 || r == 0xA0;
  }
  return r == 0x1680 || (r >= 0x2000 && r <= 0x200A) || r == 0x2028 || r == 0x2029 || r == 0x202F ||
         r == 0x205F || r == 0x3000;
}

std::string_view TrimSpace(std::string_view s) {
  // ASCII fast path; the first non-ASCII byte at either end hands over to the decoding path.
  std::size_t start = 0;
  for (; start < s.size(); ++start) {
    const auto c = static_cast<unsigned char>(s[start]);
    if (c >= 0x80) return trimRightUnicode(trimLeftUnicode(s.substr(start)));
    if (!isAsciiSpace(c)) break;
  }
  std::size_t stop = s.size();
  for (; stop > start; --stop) {
    const auto c = static_cast<unsigned char>(s[stop - 1]);
    if (c >= 0x80) return trimRightUnicode(s.substr(start, stop - start));
    if (!isAsciiSpace(c)) break;
  }
  return s.substr(start, stop - start);
}

}  // namespace tervik
