#include "internal/source/connection_config.h"

#include <fmt/format.h>

#include "tervik/base/strings.h"
#include "tervik/transport/hostport.h"
#include "tervik/transport/platform.h"

namespace korvex::source {

std::optional<tervik::transport::Parity> parityMode(std::string_view word) {
  for (const auto& [name, parity] : parityModes) {
    if (name == word) return parity;
  }
  return std::nullopt;
}

tervik::Error ConnectionConfig::Validate() const {
  if (Kind == "serial") {
    if (tervik::TrimSpace(Port).empty() || Baud < 1 || Baud > 4'000'000 || DataBits < 5 ||
        DataBits > 8) {
      return tervik::Error::New("invalid serial port, baud rate or data bits");
    }
    if (StopBits != "1" && StopBits != "1.5" && StopBits != "2") {
      return tervik::Error::New("invalid stop bits");
    }
    if (StopBits == "1.5" && DataBits != 5) {
      return tervik::Error::New("1.5 stop bits requires 5 data bits");
    }
    if (!parityMode(Parity)) return tervik::Error::New("invalid parity");
    return {};
  }
  if (Kind == "tcpcli") {
    if (tervik::TrimSpace(Host).empty() || TCPPort < 1 || TCPPort > 65535) {
      return tervik::Error::New("enter a host and TCP port 1–65535");
    }
    return {};
  }
  return tervik::Error::New("unknown connection type");
}

std::string ConnectionConfig::Description() const {
  if (Kind == "tcpcli")
    return "TCP " + tervik::transport::JoinHostPort(Host, std::to_string(TCPPort));
  return fmt::format("{} / {}", Port, Baud);
}

ConnectionConfig DefaultConnection() {
  return ConnectionConfig{
      .Kind = "serial",
      .Port = std::string(tervik::transport::kDefaultSerialPort),
      .Host = "127.0.0.1",
      .StopBits = "1",
      .Parity = "None",
      .Baud = 230400,
      .DataBits = 8,
      .TCPPort = 2000,
  };
}

}  // namespace korvex::source
