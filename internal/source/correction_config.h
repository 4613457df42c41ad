// The user's correction settings (what the correction dialog edits and the configuration file
// keeps, except the password) and their translation into the correction client's settings.
#pragma once

#include <string>

#include "tervik/base/error.h"
#include "tervik/corrsource/config.h"

namespace korvex::source {

struct CorrectionConfig {
  std::string Kind = "ntripcli";  // "tcpcli" or "ntripcli"
  std::string Host;               // name or address; IPv6 may be written in brackets
  int Port = 2101;
  std::string Mountpoint;  // with or without a leading "/"
  std::string Username;
  std::string Password;  // never written to or read from a settings file, never logged
  bool TLS = false;      // NTRIP only
  bool SendGGA = false;  // upload the receiver's GGA to the caster
  bool LogToFile = false;
  bool MixedLog = false;

  // The first problem, as a sentence for a message box: "Select TCP or NTRIP", "Port must be
  // 1..65535", "Enter a server hostname or IP address", and for NTRIP "Enter a mountpoint",
  // "Invalid user or password format".
  tervik::Error Validate() const;

  // The client settings: address "kind://host:port[/mountpoint]" (escaped path, IPv6 host in
  // brackets), 30 s / 5 s time limits, credentials and TLS for NTRIP only, and the forwarder's
  // default GGA options when SendGGA is set.
  tervik::corrsource::Config sdk() const;
};

// NTRIP on port 2101, everything else empty or off.
CorrectionConfig DefaultCorrection();

}  // namespace korvex::source
