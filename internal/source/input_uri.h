// The -in command-line address of a receiver: serial://NAME:BAUD or tcpcli://HOST:PORT, and how
// it overrides the configured connection for one run.
#pragma once

#include <string>
#include <string_view>

#include "internal/source/connection_config.h"
#include "tervik/base/error.h"

namespace korvex::source {

// A parsed -in address.
struct InputEndpoint {
  std::string Kind{};    // "serial" or "tcpcli"
  std::string Device{};  // serial: the device to open ("/dev/ttyUSB0" for serial://ttyUSB0:...)
  int Baud = 0;          // serial
  std::string Host{};    // tcpcli: an IPv6 address without its brackets
  int TCPPort = 0;       // tcpcli

  // `config` with Kind replaced, and Host and TCPPort (tcpcli) or Port = Device and Baud
  // (serial); every other field as it was.
  ConnectionConfig Apply(ConnectionConfig config) const;
};

// Parses the value of -in. The scheme is matched in any case; NAME must be a simple device name
// (no "[ ] : / \", not "." or ".."), which is looked up where the platform keeps its serial
// devices. Errors are "invalid -in URI: <reason>", the first that applies of:
//   "query and fragment are not supported", "malformed address",
//   "credentials, path, query and fragment are not supported",
//   "use tcpcli://host:port or serial://device:baud", "host/device and port/baud are required",
//   "port/baud must be a number", "TCP port must be 1-65535",
//   "serial device must be a simple name", "baud rate must be 1-4000000".
tervik::Result<InputEndpoint> ParseInputURI(std::string_view text);

}  // namespace korvex::source
