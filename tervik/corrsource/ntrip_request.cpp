#include "tervik/corrsource/ntrip_request.h"

#include <fmt/format.h>

#include "tervik/corrsource/config.h"

namespace tervik::corrsource {

std::string NTRIPRequest(const SourceURI& uri, std::string_view username, std::string_view password) {
  std::string request = fmt::format("GET {} HTTP/1.1\r\n", uri.EscapedPath.empty() ? "/" : uri.EscapedPath);
  request += fmt::format("Host: {}\r\n", uri.Authority);
  request += fmt::format("User-Agent: {}\r\n", kUserAgent);
  request += "Accept: gnss/data\r\n";
  if (!username.empty() || !password.empty()) {
    request += fmt::format("Authorization: Basic {}\r\n", Base64(fmt::format("{}:{}", username, password)));
  }
  request += "Connection: close\r\n";
  request += "Ntrip-Version: Ntrip/2.0\r\n";
  request += "\r\n";
  return request;
}

}  // namespace tervik::corrsource
