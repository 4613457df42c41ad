#include "internal/config/app_config.h"

#include <cmath>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/config/build_settings.h"
#include "internal/source/url.h"
#include "tervik/base/strings.h"

namespace korvex::config {
namespace {

tervik::Error validateToolFolder(const std::string& bin) {
  if (tervik::TrimSpace(bin).empty() || bin.find_first_of(std::string_view("\0\r\n", 3)) !=
                                            std::string::npos) {
    return tervik::Error::New("rtklib_bin must specify a directory");
  }
  const bool absolute = bin.front() == '/';
  const bool drive = bin.size() >= 2 && bin[1] == ':' &&
                     ((bin[0] >= 'A' && bin[0] <= 'Z') || (bin[0] >= 'a' && bin[0] <= 'z'));
  if (!absolute && (drive || bin.front() == '\\')) {
    return tervik::Error::New(
        "rtklib_bin must be an absolute path or relative to the executable");
  }
  return {};
}

tervik::Error validateRemote(const std::string& remote) {
  const auto bad = [] {
    return tervik::Error::New(
        "rtklib_remote must be an HTTP(S) URL without credentials, a query or a fragment");
  };
  if (remote.find_first_of("?#") != std::string::npos) return bad();
  const auto url = source::ParseURL(remote);
  if (!url || (url->Scheme != "http" && url->Scheme != "https") || url->Host.empty() ||
      url->User) {
    return bad();
  }
  return {};
}

}  // namespace

tervik::Error AppConfig::Validate() const {
  if (Version != 1) return tervik::Errorf("unsupported configuration version: {}", Version);
  std::vector<std::string> issues;
  if (DevType != "serial" && DevType != "tcpcli") {
    issues.emplace_back("dev_type: expected serial or tcpcli");
  }
  for (const char* kind : {"serial", "tcpcli"}) {
    if (tervik::Error err = Connection(kind).Validate()) {
      issues.push_back(std::string(kind) + ": " + err.Text());
    }
  }
  if (!issues.empty()) {
    std::string text = issues.front();
    for (std::size_t i = 1; i < issues.size(); ++i) text += "\n" + issues[i];
    return tervik::Error::New(std::move(text));
  }
  if (tervik::Error err = Plot.Validate()) return err;
  if (UI.RightView != "enu" && UI.RightView != "snr") {
    return tervik::Error::New("right_view must be enu or snr");
  }
  if (!UI.PositionAxes[0] && !UI.PositionAxes[1] && !UI.PositionAxes[2]) {
    return tervik::Error::New("position_axes must show at least one of E, N or U");
  }
  if (!std::isfinite(UI.Scale) || (UI.Scale != 0 && (UI.Scale < 1 || UI.Scale > 3))) {
    return tervik::Error::New("scale must be 0 (monitor DPI) or 1..3");
  }
  if (tervik::Error err = validateToolFolder(RTKLIBBin)) return err;
  return validateRemote(RTKLIBRemote);
}

source::ConnectionConfig AppConfig::Connection(const std::string& kind) const {
  return source::ConnectionConfig{
      .Kind = kind,
      .Port = Serial.Port,
      .Host = TCPCLI.Host,
      .StopBits = Serial.StopBits,
      .Parity = Serial.Parity,
      .Baud = Serial.Baud,
      .DataBits = Serial.DataBits,
      .TCPPort = TCPCLI.Port,
  };
}

void AppConfig::SetConnection(const source::ConnectionConfig& c) {
  DevType = c.Kind;
  Serial = SerialOptions{c.Port, c.Baud, c.DataBits, c.StopBits, c.Parity};
  TCPCLI = TCPOptions{c.Host, c.TCPPort};
}

namespace {

auto correctionFields(const source::CorrectionConfig& c) {
  return std::tie(c.Kind, c.Host, c.Port, c.Mountpoint, c.Username, c.Password, c.TLS, c.SendGGA,
                  c.LogToFile, c.MixedLog);
}

auto fields(const AppConfig& c) {
  return std::tie(c.AutoPPKCore, c.RTKLIBRemote, c.RTKLIBBin, c.Version, c.DevType, c.Serial,
                  c.TCPCLI, c.Plot, c.UI);
}

}  // namespace

bool operator==(const AppConfig& a, const AppConfig& b) {
  return fields(a) == fields(b) && correctionFields(a.Correction) == correctionFields(b.Correction);
}

AppConfig defaultAppConfig() {
  AppConfig c{
      .AutoPPKCore = true,
      .RTKLIBRemote = std::string(DefaultRTKLIBRemote()),
      .RTKLIBBin = "bin/3rd",
      .Correction = source::DefaultCorrection(),
      .Version = 1,
      .Plot = model::DefaultPlotOptions(),
      .UI = UIOptions{.RightView = "enu",
                      .FitHorizontal = true,
                      .FitVertical = false,
                      .PositionAxes = {true, true, true},
                      .Maximized = true,
                      .Scale = 0},
  };
  c.SetConnection(source::DefaultConnection());
  return c;
}

}  // namespace korvex::config
