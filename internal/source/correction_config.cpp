#include "internal/source/correction_config.h"

#include <chrono>

#include "tervik/base/strings.h"
#include "tervik/corrsource/source_uri.h"
#include "tervik/transport/hostport.h"

namespace korvex::source {
namespace {

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

std::string_view trimMountpoint(std::string_view m) {
  const std::size_t first = m.find_first_not_of("/ ");
  if (first == std::string_view::npos) return {};
  return m.substr(first, m.find_last_not_of("/ ") - first + 1);
}

}  // namespace

CorrectionConfig DefaultCorrection() { return CorrectionConfig{}; }

tervik::Error CorrectionConfig::Validate() const {
  if (Kind != "tcpcli" && Kind != "ntripcli") return tervik::Error::New("Select TCP or NTRIP");
  if (Port < 1 || Port > 65535) return tervik::Error::New("Port must be 1..65535");
  if (tervik::TrimSpace(Host).empty() || Host.find_first_of(" /\\@?#\r\n\t") != std::string::npos) {
    return tervik::Error::New("Enter a server hostname or IP address");
  }
  if (Kind == "tcpcli") return {};
  if (trimMountpoint(Mountpoint).empty() || hasLineBreak(Mountpoint)) {
    return tervik::Error::New("Enter a mountpoint");
  }
  if (Username.find(':') != std::string::npos || hasLineBreak(Username) || hasLineBreak(Password)) {
    return tervik::Error::New("Invalid user or password format");
  }
  return {};
}

tervik::corrsource::Config CorrectionConfig::sdk() const {
  std::string_view host = Host;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  tervik::corrsource::Config config;
  config.URI = Kind + "://" + tervik::transport::JoinHostPort(host, std::to_string(Port));
  config.Timeout = std::chrono::seconds(30);
  config.WriteTimeout = std::chrono::seconds(5);
  if (Kind == "ntripcli") {
    std::string_view mount = Mountpoint;
    if (mount.starts_with('/')) mount.remove_prefix(1);
    config.URI += tervik::corrsource::EscapePath("/" + std::string(mount));
    config.Username = Username;
    config.Password = Password;
    config.TLS = TLS;
  }
  if (SendGGA) config.GGA = tervik::receiver::GGAOptions{};
  return config;
}

}  // namespace korvex::source
