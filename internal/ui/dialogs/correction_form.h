// The correction dialog without its widgets: the form's fields and the settings they stand for,
// saving them, starting and stopping the forwarding of the window's current live session, and
// what the form shows on each refresh (enabled fields, button, state, counters, monitor lines).
//
// The session is asked for afresh on every call, as the window may open, lose or close one while
// the dialog is up. Window thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/applog/log.h"
#include "internal/config/app_config.h"
#include "internal/source/correction_config.h"
#include "internal/source/session.h"
#include "tervik/base/error.h"

namespace korvex::ui {

// The form's fields. The password is held only here and in the window's configuration in memory.
struct CorrectionFields {
  bool tcp = false;  // the source box shows "TCP", else "NTRIP"
  std::string host, port, mountpoint, user, password;
  bool tls = false, sendGGA = false, logToFile = false, mixedLog = false;
};

CorrectionFields correctionFields(const source::CorrectionConfig& c);
// The settings the fields stand for: host and mountpoint trimmed, user and password as typed, a
// port that is not a whole number in 1..65535 as 0.
source::CorrectionConfig readCorrection(const CorrectionFields& f);

// What the form shows after a refresh.
struct CorrectionView {
  bool sourceEnabled = true;  // source box, server, port, "Send GGA" and "Save"
  bool ntripEnabled = true;   // mountpoint, user, password and "TLS"
  bool logToFileEnabled = true;
  bool mixedLogEnabled = false;
  bool uncheckMixedLog = false;  // "Log to file" is off
  bool connectEnabled = false;
  std::string connectText = "Connect";
  std::string state;
  std::string counters;
  std::string gga;
  std::vector<std::string> log;
};

// A failure for a message box: `invalid` for settings that do not validate (warning icon),
// otherwise a failed save or start.
struct CorrectionFailure {
  tervik::Error err;
  bool invalid = false;
  explicit operator bool() const { return static_cast<bool>(err); }
};

class CorrectionForm {
 public:
  struct Window {
    std::function<std::shared_ptr<source::Session>()> session;  // the live session, or none
    std::function<config::AppConfig()> appConfig;                 // the configuration as it is now
    std::function<tervik::Error(const config::AppConfig&)> save;  // saves and keeps it
    applog::Log* log = nullptr;
  };
  explicit CorrectionForm(Window window) : w_(std::move(window)) {}

  // Validates the settings, then saves them in the window's configuration.
  CorrectionFailure save(const CorrectionFields& f);
  // "Connect" / "Disconnect": stops a running stream, or saves and starts one. Nothing without a
  // session. A failed start is also logged.
  CorrectionFailure connectOrDisconnect(const CorrectionFields& f);
  CorrectionView refresh(const CorrectionFields& f);

 private:
  Window w_;
};

}  // namespace korvex::ui
