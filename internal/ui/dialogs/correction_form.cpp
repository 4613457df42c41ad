/*
 * Converts between the correction settings and the form's text fields, and drives saving, starting
 * and stopping through the callbacks in Window. save validates what readCorrection reads from the
 * fields before storing a copy of the window's configuration. connectOrDisconnect reuses save, so
 * a stream starts only with settings that were validated and stored, then hands the same reading
 * to the session. refresh builds every enabled flag and label from the session's snapshot and the
 * current fields, so the dialog can call it repeatedly without the form keeping any state of its
 * own.
 */
#include "internal/ui/dialogs/correction_form.h"

#include <fmt/format.h>

#include "internal/applog/with_error.h"
#include "internal/ui/dialogs/number_field.h"
#include "tervik/base/strings.h"

namespace korvex::ui {

CorrectionFields correctionFields(const source::CorrectionConfig& c) {
  // The port becomes its decimal text, and any kind other than "tcpcli" shows as NTRIP, so
  // readCorrection writes it back as "ntripcli".
  return {c.Kind == "tcpcli", c.Host,     std::to_string(c.Port), c.Mountpoint, c.Username,
          c.Password,         c.TLS,      c.SendGGA,              c.LogToFile,  c.MixedLog};
}

source::CorrectionConfig readCorrection(const CorrectionFields& f) {
  source::CorrectionConfig c;
  c.Kind = f.tcp ? "tcpcli" : "ntripcli";
  c.Host = std::string(tervik::TrimSpace(f.host));
  // Text outside 1..65535 becomes 0, which Validate refuses; the test expects "Port must be
  // 1..65535" for "", "0" and a number past 32 bits.
  c.Port = fieldValue(f.port, 1, 65535);
  c.Mountpoint = std::string(tervik::TrimSpace(f.mountpoint));
  c.Username = f.user;
  c.Password = f.password;
  c.TLS = f.tls;
  c.SendGGA = f.sendGGA;
  c.LogToFile = f.logToFile;
  c.MixedLog = f.mixedLog;
  return c;
}

CorrectionFailure CorrectionForm::save(const CorrectionFields& f) {
  const source::CorrectionConfig c = readCorrection(f);
  // Nothing is saved for invalid settings; the flag picks the warning icon.
  if (tervik::Error err = c.Validate()) return {err, true};
  // Only Correction is replaced, in a copy of the current configuration; the window's save
  // callback decides whether that copy is kept.
  config::AppConfig next = w_.appConfig();
  next.Correction = c;
  return {w_.save(next), false};
}

CorrectionFailure CorrectionForm::connectOrDisconnect(const CorrectionFields& f) {
  const std::shared_ptr<source::Session> session = w_.session();
  if (!session) return {};
  // An active stream is stopped without reading or saving the fields.
  if (session->CorrectionSnapshot().Status.Active) {
    session->StopCorrections();
    return {};
  }
  // Saving first means settings that fail validation or saving never reach the session.
  if (CorrectionFailure failed = save(f)) return failed;
  if (tervik::Error err = session->StartCorrections(readCorrection(f))) {
    if (w_.log) {
      w_.log->Record(applog::ModuleCorrection, applog::Level::Error,
                     applog::WithError("Start correction failed", err));
    }
    return {err, true};
  }
  return {};
}

CorrectionView CorrectionForm::refresh(const CorrectionFields& f) {
  CorrectionView v;
  const std::shared_ptr<source::Session> session = w_.session();
  source::CorrectionStatus status;
  if (session) {
    source::CorrectionData data = session->CorrectionSnapshot();
    status = std::move(data.Status);
    v.log = std::move(data.Log);
    // An empty state from the session reads as "Stopped".
    v.state = status.State.empty() ? "Stopped" : status.State;
  } else {
    v.state = "Connect the device first";
  }
  // Without a session, status keeps its default values; the test without a session sees "Connect"
  // and zero counters.
  const bool active = status.Active;
  v.sourceEnabled = !active;
  v.ntripEnabled = !f.tcp && !active;
  v.logToFileEnabled = !active;
  v.mixedLogEnabled = !active && f.logToFile;
  v.uncheckMixedLog = !f.logToFile;
  // Connect stays disabled without a session, with the device disconnected, and while the stream
  // reports "Stopping".
  v.connectEnabled = session && session->Connected() && status.State != "Stopping";
  v.connectText = active ? "Disconnect" : "Connect";
  // This replaces the session's state text only while the stream is active.
  if (active && status.GGA.Failures > 0) v.state = "GGA uplink failed; downlink continues";
  v.counters = fmt::format("Source RX {} B   Device TX {} B   RTCM {}", status.BytesRead,
                           status.BytesWritten, status.RTCM);
  // gga stays empty when GGA sending is off.
  if (status.GGAEnabled) {
    v.gga = fmt::format("Sent {}   Failed {}   Dropped {}", status.GGA.Sent, status.GGA.Failures,
                        status.GGA.SubscriptionDropped);
  }
  return v;
}

}  // namespace korvex::ui
