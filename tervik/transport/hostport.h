// "host:port" addresses as the system writes and reads them, with IPv6 hosts in brackets
// ("[fe80::1]:2000"), with Go's net.JoinHostPort / net.SplitHostPort rules and error texts.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "tervik/base/error.h"

namespace tervik::transport {

// host + ":" + port, with the host in brackets when it contains a colon.
std::string JoinHostPort(std::string_view host, std::string_view port);

// Splits at the last colon; a bracketed host loses its brackets. Either part may be empty.
// Errors: "address <a>: missing port in address", "... too many colons in address",
// "... missing ']' in address", "... unexpected '[' in address", "... unexpected ']' in address".
Result<std::pair<std::string, std::string>> SplitHostPort(std::string_view address);

}  // namespace tervik::transport
