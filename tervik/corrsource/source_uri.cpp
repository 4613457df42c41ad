#include "tervik/corrsource/source_uri.h"

#include <algorithm>

namespace tervik::corrsource {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool unreservedInPath(char c) {
  return isAlpha(c) || isDigit(c) || std::string_view("-._~$&+,/:;=@").find(c) != std::string_view::npos;
}

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes `s` into `out`; false on a malformed escape.
bool unescape(std::string_view s, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    if (i + 2 >= s.size()) return false;
    const int hi = hexValue(s[i + 1]);
    const int lo = hexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return true;
}

// Whether `written` is already a correct escaping of a path (so it is sent as the user wrote it).
bool validEscaping(std::string_view written) {
  return std::all_of(written.begin(), written.end(), [](char c) { return c == '%' || unreservedInPath(c); });
}

bool validScheme(std::string_view s) {
  if (s.empty() || !isAlpha(s[0])) return false;
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'; });
}

}  // namespace

std::string EscapePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (unreservedInPath(c)) {
      out.push_back(c);
      continue;
    }
    const auto b = static_cast<unsigned char>(c);
    out.push_back('%');
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

Result<SourceURI> ParseSourceURI(std::string_view raw) {
  const Error bad = Error::New("invalid source address");
  for (char c : raw) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7f) return Fail(bad);
  }
  const std::size_t colon = raw.find("://");
  if (colon == std::string_view::npos || !validScheme(raw.substr(0, colon))) return Fail(bad);
  SourceURI uri;
  uri.Scheme = std::string(raw.substr(0, colon));
  std::transform(uri.Scheme.begin(), uri.Scheme.end(), uri.Scheme.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  std::string_view rest = raw.substr(colon + 3);
  if (rest.find_first_of("?#") != std::string_view::npos) return Fail(bad);
  const std::size_t slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  if (authority.find('@') != std::string_view::npos) return Fail(bad);

  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos || close == 1) return Fail(bad);
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return Fail(bad);
      port = after.substr(1);
    }
  } else {
    const std::size_t last = authority.rfind(':');
    if (last != std::string_view::npos) {
      host = authority.substr(0, last);
      port = authority.substr(last + 1);
      if (host.find(':') != std::string_view::npos) return Fail(bad);
    }
    if (host.find_first_of("[]%") != std::string_view::npos) return Fail(bad);
  }
  if (host.empty() || !std::all_of(port.begin(), port.end(), isDigit)) return Fail(bad);

  uri.Authority = std::string(authority);
  uri.Host = std::string(host);
  uri.Port = std::string(port);
  if (!unescape(path, uri.Path)) return Fail(bad);
  uri.EscapedPath = validEscaping(path) ? std::string(path) : EscapePath(uri.Path);
  return uri;
}

}  // namespace tervik::corrsource
