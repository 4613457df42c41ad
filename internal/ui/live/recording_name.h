// Names of raw recordings: the source part taken from the connection, and the files of one
// recording in today's project folder ({root}/{yyMMdd}/raw/{source}_{yyMMddhhmmss}_{ns}...).
#pragma once

#include <string>

#include "internal/source/connection_config.h"
#include "internal/source/correction_config.h"
#include "tervik/base/error.h"
#include "tervik/base/time.h"

namespace korvex::ui {

// The source part of a recording name: for TCP the trimmed host ("tcp" when empty; brackets
// trimmed from an address holding ":"), "_" and the port; otherwise the serial device's last
// path component. Since it becomes part of a file name, every character outside A-Z a-z 0-9
// . _ - is replaced by "_", and a name that would be empty, "." or ".." becomes "tcp" / "serial".
std::string recordingBaseName(const source::ConnectionConfig& config);

struct RecordingPaths {
  std::string device;      // the device stream's file
  std::string correction;  // empty (not recorded), equal to device (mixed) or its own file
};

// The files of a recording of `baseName` starting at local time `at` under `projectRoot`:
// device only without correction logging, one "_mixed.log" with mixed logging, else ".log" and
// ".correction.log". Fails ("recording path escapes the projects folder") if the result would
// not lie under `projectRoot`.
tervik::Result<RecordingPaths> recordingPath(const std::string& projectRoot,
                                             const std::string& baseName,
                                             const tervik::CivilTime& at,
                                             const source::CorrectionConfig& correction);

}  // namespace korvex::ui
