#include "internal/source/url.h"

#include <algorithm>

#include "tervik/base/strconv.h"

namespace korvex::source {
namespace {

// What an escape is decoded for: hosts and IPv6 zones restrict characters and escapes, the other
// parts of a URL only need valid escapes.
enum class part { Host, Zone, Other };

bool isAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int unhex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Whether a character may not appear as it stands in a host or zone.
bool hostNeedsEscape(unsigned char c) {
  if (isAlnum(c)) return false;
  return std::string_view("!$&'()*+,;=:[]<>\"-_.~").find(static_cast<char>(c)) ==
         std::string_view::npos;
}

// Decodes %XX escapes. Hosts take no escapes but "%25" and those of non-ASCII bytes, and only
// the characters of a registered name or an IP literal; zones take any escape.
tervik::Result<std::string> unescape(std::string_view s, part mode) {
  const bool hostLike = mode == part::Host || mode == part::Zone;
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '%') {
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) {
        return tervik::Fail(
            tervik::Errorf("invalid URL escape {}", tervik::Quote(s.substr(i, 3))));
      }
      const std::string_view escape = s.substr(i, 3);
      const unsigned char v = static_cast<unsigned char>(unhex(s[i + 1]) << 4 | unhex(s[i + 2]));
      if ((mode == part::Host && v < 0x80 && escape != "%25") ||
          (mode == part::Zone && escape != "%25" && v != ' ' && hostNeedsEscape(v))) {
        return tervik::Fail(tervik::Errorf("invalid URL escape {}", tervik::Quote(escape)));
      }
      out.push_back(static_cast<char>(v));
      i += 3;
      continue;
    }
    if (hostLike && c < 0x80 && hostNeedsEscape(c)) {
      return tervik::Fail(
          tervik::Errorf("invalid character {} in host name", tervik::Quote(s.substr(i, 1))));
    }
    out.push_back(static_cast<char>(c));
    ++i;
  }
  return out;
}

// "" or ":" followed by digits only.
bool validOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port.front() != ':') return false;
  return std::all_of(port.begin() + 1, port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

tervik::Result<std::string> parseHost(std::string_view host) {
  auto badPort = [](std::string_view colonPort) {
    return tervik::Fail(
        tervik::Errorf("invalid port {} after host", tervik::Quote(colonPort)));
  };
  if (host.starts_with('[')) {
    const std::size_t close = host.rfind(']');
    if (close == std::string_view::npos) {
      return tervik::Fail(tervik::Error::New("missing ']' in host"));
    }
    if (!validOptionalPort(host.substr(close + 1))) return badPort(host.substr(close + 1));
    // An IPv6 zone ("[fe80::1%25eth0]") is escaped by the rules of zones, not of hosts.
    const std::size_t zone = host.substr(0, close).find("%25");
    if (zone != std::string_view::npos) {
      auto before = unescape(host.substr(0, zone), part::Host);
      if (!before) return before;
      auto inZone = unescape(host.substr(zone, close - zone), part::Zone);
      if (!inZone) return inZone;
      auto after = unescape(host.substr(close), part::Host);
      if (!after) return after;
      return *before + *inZone + *after;
    }
  } else if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    if (!validOptionalPort(host.substr(colon))) return badPort(host.substr(colon));
  }
  return unescape(host, part::Host);
}

bool validUserinfo(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return isAlnum(static_cast<unsigned char>(c)) ||
           std::string_view("-._:~!$&'()*+,;=%@").find(c) != std::string_view::npos;
  });
}

// The scheme before the first ':' and the rest; no scheme when the text does not start with
// one ("192.168.1.1:2000" has none).
tervik::Result<std::pair<std::string_view, std::string_view>> splitScheme(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return tervik::Fail(tervik::Error::New("missing protocol scheme"));
      return std::pair{s.substr(0, i), s.substr(i + 1)};
    }
    break;
  }
  return std::pair{std::string_view(), s};
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

tervik::Error parseInto(std::string_view raw, URL& url) {
  const std::size_t hash = raw.find('#');
  const std::string_view beforeFragment = raw.substr(0, hash);
  if (std::any_of(beforeFragment.begin(), beforeFragment.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    return tervik::Error::New("net/url: invalid control character in URL");
  }
  auto scheme = splitScheme(beforeFragment);
  if (!scheme) return scheme.error();
  url.Scheme = lower(scheme->first);
  std::string_view rest = scheme->second;

  // A lone '?' at the end only asks for an empty query.
  if (rest.ends_with('?') && std::count(rest.begin(), rest.end(), '?') == 1) {
    rest.remove_suffix(1);
  } else if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
    url.RawQuery = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }

  if (!rest.starts_with('/')) {
    if (!url.Scheme.empty()) {
      url.Opaque = std::string(rest);
      rest = {};
    } else if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) {
      // Would read as a malformed scheme ("cache_object:foo/bar").
      return tervik::Error::New("first path segment in URL cannot contain colon");
    }
  }
  if ((!url.Scheme.empty() || !rest.starts_with("///")) && rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    const std::size_t at = authority.rfind('@');
    auto host = parseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
    if (!host) return host.error();
    url.Host = std::move(*host);
    if (at != std::string_view::npos) {
      const std::string_view userinfo = authority.substr(0, at);
      if (!validUserinfo(userinfo)) return tervik::Error::New("net/url: invalid userinfo");
      auto user = unescape(userinfo, part::Other);
      if (!user) return user.error();
      url.User = std::move(*user);
    }
  }
  auto path = unescape(rest, part::Other);
  if (!path) return path.error();
  url.Path = std::move(*path);
  if (hash != std::string_view::npos) {
    auto fragment = unescape(raw.substr(hash + 1), part::Other);
    if (!fragment) return fragment.error();
    url.Fragment = std::move(*fragment);
  }
  return {};
}

}  // namespace

tervik::Result<URL> ParseURL(std::string_view raw) {
  URL url;
  if (tervik::Error err = parseInto(raw, url)) {
    return tervik::Fail(tervik::Errorf("parse {}: {}", tervik::Quote(raw), err.Text()));
  }
  return url;
}

}  // namespace korvex::source
