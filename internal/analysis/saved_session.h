// Saved analysis sessions: which files, sources, signal and settings an analysis used, so that it
// can be reopened later exactly as it was. Reopening reloads every file and verifies it by its
// SHA-256, so a changed input is detected rather than silently analysed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "internal/analysis/options.h"
#include "internal/analysis/trajectory.h"
#include "internal/source/dataset.h"
#include "tervik/base/context.h"
#include "tervik/base/error.h"
#include "tervik/base/io.h"

namespace korvex::analysis {

struct SessionFile {
  std::string Path;
  std::string SHA256;
  std::string PositionSource;  // the source chosen in that file; may be empty
  source::DatasetOptions Options;
};

struct SavedSession {
  std::string Version;
  std::vector<SessionFile> Files;
  int Active = 0;      // index of the active file
  std::string Source;  // active position source key
  std::string Signal;  // active signal key
  analysis::Options Options;
  double Cursor = 0;  // seconds
  int ChartMode = 0;  // 0-3
  std::optional<analysis::Advanced> Advanced;
};

// Asked before a saved path in network-share or device syntax is opened on platforms where such
// paths are refused by default; true opens it. None refuses.
using ConfirmPath = std::function<bool(const std::string& path)>;

// Writes the session as indented JSON with the current format version.
tervik::Error WriteSession(tervik::Writer& writer, SavedSession session);

// Reads a session from at most the first 1 MiB of `reader`, checks it, reloads every file and
// verifies it. Returns the datasets in file order, or no datasets on any failure. Errors: the JSON
// decoder's (unknown keys included), "invalid or unsupported analysis session", the settings'
// validation, "invalid trajectory file index", "refusing network or device path %q", the loads'
// errors, "source file changed: %s", "saved position stream is absent", "session cursor is
// outside selected range", "saved active source is absent", "saved signal is absent", "saved
// reference stream is absent".
tervik::Result<std::pair<std::vector<source::Dataset>, SavedSession>> ReadSession(
    const tervik::Context& ctx, tervik::Reader& reader, const ConfirmPath& confirm = nullptr);

}  // namespace korvex::analysis
