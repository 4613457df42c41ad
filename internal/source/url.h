// URL parsing with Go's net/url.Parse rules for the shapes the system reads:
// scheme://[userinfo@]host[:port][/path][?query][#fragment] and scheme:opaque. Hosts keep their
// port and IPv6 brackets ("[fe80::1%eth0]:2000"); split them with SplitHostPort.
//
// Not a full URL library: no resolution of relative references, no re-encoding, and no record of
// the raw (escaped) forms beyond the query.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tervik/base/error.h"

namespace korvex::source {

struct URL {
  std::string Scheme;               // in lower case; empty when there is none
  std::string Opaque;               // what follows "scheme:" when it does not start with '/'
  std::optional<std::string> User;  // user information before '@', unescaped
  std::string Host;                 // host or host:port, unescaped
  std::string Path;                 // unescaped
  std::string RawQuery;             // as written, without '?'
  std::string Fragment;             // unescaped, without '#'
};

// Parses `raw`. Errors are "parse "<raw>": <reason>" with Go's reasons, among them
// "missing protocol scheme", "invalid port ":abc" after host", "invalid character " " in host
// name", "invalid URL escape "%zz"" and "net/url: invalid control character in URL".
tervik::Result<URL> ParseURL(std::string_view raw);

}  // namespace korvex::source
