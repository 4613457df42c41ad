// The source address of the correction client: "scheme://host[:port][/path]" split into the parts
// the client dials and sends, and the path escaping shared with whoever builds such addresses.
//
// Only this shape is read; anything with user information, a query or a fragment is refused
// rather than half understood, so credentials can never travel inside an address.
#pragma once

#include <string>
#include <string_view>

#include "tervik/base/error.h"

namespace tervik::corrsource {

struct SourceURI {
  std::string Scheme;       // lower case
  std::string Authority;    // host and port as written ("caster:2101", "[::1]:2101")
  std::string Host;         // without brackets
  std::string Port;         // empty when not written
  std::string Path;         // unescaped
  std::string EscapedPath;  // as sent in a request line
};

// Parses `raw`. Fails (with an error naming nothing but the reason) when there is no
// "scheme://" or host, when the port is not numeric, on user information, a query, a fragment,
// control characters, white space or a bad percent escape.
Result<SourceURI> ParseSourceURI(std::string_view raw);

// `path` with every byte outside A-Z a-z 0-9 "-._~$&+,/:;=@" written as %XX.
std::string EscapePath(std::string_view path);

}  // namespace tervik::corrsource
