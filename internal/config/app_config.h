// The windowed program's persistent settings: the record, its defaults and the rules a usable
// configuration follows. The INI text lives in app_ini.h, files and locations in config_file.h.
#pragma once

#include <array>
#include <string>

#include "internal/model/plot_options.h"
#include "internal/source/connection_config.h"
#include "internal/source/correction_config.h"
#include "tervik/base/error.h"

namespace korvex::config {

struct SerialOptions {
  std::string Port{};
  int Baud = 0;
  int DataBits = 0;
  std::string StopBits{};  // "1", "1.5" or "2"
  std::string Parity{};    // "None", "Odd", "Even", "Mark" or "Space"
  friend bool operator==(const SerialOptions&, const SerialOptions&) = default;
};

struct TCPOptions {
  std::string Host{};
  int Port = 0;
  friend bool operator==(const TCPOptions&, const TCPOptions&) = default;
};

struct UIOptions {
  std::string RightView{};               // "enu" or "snr"
  bool FitHorizontal = false;          // keep the latest position in view
  bool FitVertical = false;            // fit the time panels' value range
  std::array<bool, 3> PositionAxes{};  // E, N, U time panel shown
  bool Maximized = false;              // start with the window maximised
  double Scale = 0;                    // layout scale; 0 follows the monitor DPI
  friend bool operator==(const UIOptions&, const UIOptions&) = default;
};

struct AppConfig {
  bool AutoPPKCore = false;  // download the RTKLIB tools at start when they are missing
  std::string RTKLIBRemote{};  // where the RTKLIB tool archive is downloaded from
  std::string RTKLIBBin{};     // tool folder, absolute or relative to the executable's folder
  source::CorrectionConfig Correction{};  // its Password is never written to a file
  int Version = 0;      // format version, must be 1
  std::string DevType{};  // connection kind used at start: "serial" or "tcpcli"
  SerialOptions Serial{};
  TCPOptions TCPCLI{};
  model::PlotOptions Plot{};
  UIOptions UI{};

  // The first broken rule, or no error. Checked in this order: version ("unsupported
  // configuration version: %d"); the connection kind and both connections whatever DevType says,
  // all issues joined one per line ("dev_type: expected serial or tcpcli", "serial: <reason>",
  // "tcpcli: <reason>"); the plot options (their own sentence); "right_view must be enu or snr";
  // "position_axes must show at least one of E, N or U"; "scale must be 0 (monitor DPI) or
  // 1..3"; "rtklib_bin must specify a directory" / "rtklib_bin must be an absolute path or
  // relative to the executable"; "rtklib_remote must be an HTTP(S) URL without credentials, a
  // query or a fragment".
  tervik::Error Validate() const;

  // The connection of kind `kind` formed from the serial and TCP sections.
  source::ConnectionConfig Connection(const std::string& kind) const;

  // The connection's kind and settings written back into DevType and the two sections.
  void SetConnection(const source::ConnectionConfig& c);

  // Field by field, the correction password included.
  friend bool operator==(const AppConfig& a, const AppConfig& b);
};

// The defaults: version 1, serial /dev/ttyUSB0 at 230400 baud 8N1, TCP 127.0.0.1:2000, plot
// defaults, the E/N/U view with all three panels, horizontal fitting, maximised, DPI scale,
// tools in "bin/3rd" downloaded automatically from the build's RTKLIB archive address, an NTRIP
// correction client on port 2101.
AppConfig defaultAppConfig();

}  // namespace korvex::config
