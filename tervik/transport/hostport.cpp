/*
 * Joins and splits "host:port" strings, bracketing hosts that contain a colon and rejecting
 * misplaced colons and brackets with Go-style messages.
 */
#include "tervik/transport/hostport.h"

namespace tervik::transport {

std::string JoinHostPort(std::string_view host, std::string_view port) {
  std::string out;
  // Any colon brackets the host, so "fe80::1" and "2000" give "[fe80::1]:2000"; an empty host
  // gives ":80".
  if (host.find(':') != std::string_view::npos) {
    out.append("[").append(host).append("]");
  } else {
    out.append(host);
  }
  return out.append(":").append(port);
}

Result<std::pair<std::string, std::string>> SplitHostPort(std::string_view address) {
  auto fail = [&](std::string_view why) {
    return Fail(Errorf("address {}: {}", address, why));
  };
  // Splitting at the last colon lets the port be empty: "host:" gives "host" and "".
  const std::size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return fail("missing port in address");
  std::string_view host;
  std::size_t openFrom = 0, closeFrom = 0;  // no '[' / ']' may follow these positions
  if (address.front() == '[') {
    const std::size_t end = address.find(']');
    if (end == std::string_view::npos) return fail("missing ']' in address");
    if (end + 1 == address.size()) return fail("missing port in address");
    // The closing bracket must be followed directly by the last colon. In "[::1]x:2000" a
    // non-colon follows it (missing port); in "[::1]:2:3" another colon does (too many colons).
    if (end + 1 != colon) {
      return fail(address[end + 1] == ':' ? "too many colons in address"
                                          : "missing port in address");
    }
    host = address.substr(1, end - 1);
    openFrom = 1;
    closeFrom = end + 1;
  } else {
    host = address.substr(0, colon);
    if (host.find(':') != std::string_view::npos) return fail("too many colons in address");
  }
  // With brackets, the searches start after the leading '[' and after its ']', so only that pair
  // is allowed; without brackets, any bracket fails.
  if (address.find('[', openFrom) != std::string_view::npos) {
    return fail("unexpected '[' in address");
  }
  if (address.find(']', closeFrom) != std::string_view::npos) {
    return fail("unexpected ']' in address");
  }
  return std::pair{std::string(host), std::string(address.substr(colon + 1))};
}

}  // namespace tervik::transport
