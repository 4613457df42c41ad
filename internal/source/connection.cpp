#include "internal/source/connection.h"

#include <chrono>
#include <string>

#include "tervik/base/strings.h"
#include "tervik/transport/hostport.h"
#include "tervik/transport/serial.h"
#include "tervik/transport/tcp.h"

namespace korvex::source {
namespace {

using tervik::transport::Mode;
using tervik::transport::StopBits;

tervik::Result<std::unique_ptr<tervik::ReadWriteCloser>> openTCP(const ConnectionConfig& config) {
  const std::string address = tervik::transport::JoinHostPort(
      tervik::TrimSpace(config.Host), std::to_string(config.TCPPort));
  auto conn = tervik::transport::DialTCP(tervik::Context::Background(), address);
  if (!conn) return tervik::Fail(conn.error());
  return std::make_unique<tervik::transport::TimedTCP>(std::move(*conn));
}

tervik::Result<std::unique_ptr<tervik::ReadWriteCloser>> openSerial(const ConnectionConfig& config) {
  auto port = tervik::transport::OpenSerial({.Device = config.Port,
                                             .BaudRate = config.Baud,
                                             .DTR = false,
                                             .RTS = false,
                                             .ReadTimeout = std::chrono::milliseconds(100)});
  if (!port) return tervik::Fail(port.error());
  Mode mode{.BaudRate = config.Baud, .DataBits = config.DataBits};
  mode.StopBits = config.StopBits == "1.5" ? StopBits::OnePointFive
                  : config.StopBits == "2" ? StopBits::Two
                                           : StopBits::One;
  mode.Parity = parityMode(config.Parity).value_or(tervik::transport::Parity::None);
  if (tervik::Error err = (*port)->SetMode(mode)) {
    (void)(*port)->Close();  // the settings error is the one to report
    return tervik::Fail(err);
  }
  return std::unique_ptr<tervik::ReadWriteCloser>(std::move(*port));
}

}  // namespace

tervik::Result<std::unique_ptr<Session>> OpenConnection(const ConnectionConfig& config) {
  if (tervik::Error err = config.Validate()) return tervik::Fail(err);
  auto link = config.Kind == "tcpcli" ? openTCP(config) : openSerial(config);
  if (!link) return tervik::Fail(link.error());
  return startSession(std::move(*link));
}

}  // namespace korvex::source
