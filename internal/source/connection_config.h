// The settings of a connection to a receiver (serial port or outgoing TCP), their defaults, the
// rules a usable setting follows, and the one-line description shown in status lines and titles.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tervik/base/error.h"
#include "tervik/transport/serial.h"

namespace korvex::source {

struct ConnectionConfig {
  std::string Kind;      // "serial" or "tcpcli"
  std::string Port;      // serial device, as entered ("/dev/ttyUSB0")
  std::string Host;      // TCP host name or address, an IPv6 address without brackets
  std::string StopBits;  // "1", "1.5" or "2"
  std::string Parity;    // a word of parityModes, exact case
  int Baud = 0;
  int DataBits = 0;
  int TCPPort = 0;

  // The first rule the settings break, checked in this order, or no error:
  //   serial: Port blank, Baud outside 1-4000000 or DataBits outside 5-8
  //             -> "invalid serial port, baud rate or data bits";
  //           StopBits not "1", "1.5" or "2" -> "invalid stop bits";
  //           "1.5" with DataBits other than 5 -> "1.5 stop bits requires 5 data bits";
  //           Parity not a word of parityModes -> "invalid parity";
  //   tcpcli: Host blank or TCPPort outside 1-65535 -> "enter a host and TCP port 1–65535";
  //   any other Kind -> "unknown connection type".
  tervik::Error Validate() const;

  // "TCP 127.0.0.1:2000" / "TCP [fe80::1]:2000" for tcpcli (Host as stored), otherwise
  // "<Port> / <Baud>" ("/dev/ttyUSB0 / 230400").
  std::string Description() const;

  friend bool operator==(const ConnectionConfig&, const ConnectionConfig&) = default;
};

// The settings used when nothing is configured: the platform's default serial port (/dev/ttyUSB0,
// COM1 on Windows) at 230400 baud, 8 data bits, no parity, one stop bit; TCP 127.0.0.1:2000.
ConnectionConfig DefaultConnection();

// The parity words a configuration may hold, with the line setting each stands for.
inline constexpr std::array<std::pair<std::string_view, tervik::transport::Parity>, 5>
    parityModes{{{"None", tervik::transport::Parity::None},
                 {"Odd", tervik::transport::Parity::Odd},
                 {"Even", tervik::transport::Parity::Even},
                 {"Mark", tervik::transport::Parity::Mark},
                 {"Space", tervik::transport::Parity::Space}}};

// The line setting of a parity word (case-sensitive); none for a word not in parityModes.
std::optional<tervik::transport::Parity> parityMode(std::string_view word);

}  // namespace korvex::source
