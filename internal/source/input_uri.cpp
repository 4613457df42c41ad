/*
 * Turns the -in URI into an InputEndpoint and applies it to a connection config. ParseInputURI
 * rejects "?" and "#" in the raw text, parses the rest with ParseURL, allows only a host and a
 * port, then checks each scheme: a TCP port of 1-65535, or a single-component serial name joined
 * to the platform's device folder, with a baud of 1-4000000. Apply overwrites only the kind and
 * that kind's fields.
 */
#include "internal/source/input_uri.h"

#include "internal/source/url.h"
#include "tervik/base/strconv.h"
#include "tervik/transport/hostport.h"
#include "tervik/transport/platform.h"

namespace korvex::source {

ConnectionConfig InputEndpoint::Apply(ConnectionConfig config) const {
  config.Kind = Kind;
  // Any kind other than "tcpcli" is treated as serial; ParseInputURI only produces these two.
  if (Kind == "tcpcli") {
    config.Host = Host;
    config.TCPPort = TCPPort;
  } else {
    config.Port = Device;
    config.Baud = Baud;
  }
  return config;
}

tervik::Result<InputEndpoint> ParseInputURI(std::string_view text) {
  auto fail = [](std::string_view reason) {
    return tervik::Fail(tervik::Errorf("invalid -in URI: {}", reason));
  };
  // Checked before parsing so these get their own message instead of the combined one below.
  if (text.find_first_of("?#") != std::string_view::npos) {
    return fail("query and fragment are not supported");
  }
  tervik::Result<URL> url = ParseURL(text);
  if (!url) return fail("malformed address");
  // Opaque is set when the scheme is not followed by "//", as in "tcpcli:host:2000".
  if (url->User || !url->Path.empty() || !url->Opaque.empty() || !url->RawQuery.empty() ||
      !url->Fragment.empty()) {
    return fail("credentials, path, query and fragment are not supported");
  }
  if (url->Scheme != "tcpcli" && url->Scheme != "serial") {
    return fail("use tcpcli://host:port or serial://device:baud");
  }
  auto hostPort = tervik::transport::SplitHostPort(url->Host);
  if (!hostPort || hostPort->first.empty() || hostPort->second.empty()) {
    return fail("host/device and port/baud are required");
  }
  const auto& [host, portText] = *hostPort;
  // Non-digit ports already fail in ParseURL as malformed, so this catches values such as
  // "99999999999" that do not fit.
  tervik::Result<int> port = tervik::Atoi(portText);
  if (!port) return fail("port/baud must be a number");

  // ParseURL lowercases the scheme, so "TcpCli" matches here.
  InputEndpoint endpoint{.Kind = url->Scheme};
  if (endpoint.Kind == "tcpcli") {
    if (*port < 1 || *port > 65535) return fail("TCP port must be 1-65535");
    endpoint.Host = host;
    endpoint.TCPPort = *port;
    return endpoint;
  }
  // The name is joined to the device folder, so it must not climb out of it or name another.
  if (host.find_first_of("[]:/\\") != std::string::npos || host == "." || host == "..") {
    return fail("serial device must be a simple name");
  }
  if (*port < 1 || *port > 4'000'000) return fail("baud rate must be 1-4000000");
  // Plain concatenation: ttyUSB0 becomes the folder's text followed by "ttyUSB0".
  endpoint.Device = std::string(tervik::transport::kSerialDeviceDir) + host;
  endpoint.Baud = *port;
  return endpoint;
}

}  // namespace korvex::source
