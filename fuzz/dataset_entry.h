// Fuzz entries: the input as a whole-file dataset, an RTKLIB .pos file or a recorded receiver
// stream, loaded from a file of a private temporary folder (the loaders read paths). Bit 0 of the
// first byte gives a start date for sources that never report one; the rest is the file.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz/support.h"
#include "internal/source/dataset.h"
#include "tervik/base/context.h"

namespace korvex::fuzz {

// A folder made once per process and removed at its end.
class scratchFolder {
 public:
  scratchFolder() {
    std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/korvex-fuzz-XXXXXX";
    Require(mkdtemp(pattern.data()) != nullptr, "cannot make a scratch folder");
    path_ = pattern;
  }
  ~scratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Writes `data` to `path`, replacing what was there.
inline void writeScratch(const std::string& path, Bytes data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  Require(f != nullptr, "cannot write a scratch file");
  Require(std::fwrite(data.data(), 1, data.size(), f) == data.size() || data.empty(), "short scratch write");
  std::fclose(f);
}

inline void loadDataset(Bytes data, bool pos, ErrorList errors) {
  using namespace korvex::source;
  static scratchFolder folder;
  const std::uint8_t mode = TakeByte(data);
  const std::string path = folder.Path() + (pos ? "/input.pos" : "/input.ubx");
  writeScratch(path, data);

  DatasetOptions options;
  options.POSHeight = "ellipsoidal";
  if ((mode & 1) != 0) options.StartDate = tervik::Time::Date(2024, 6, 24, 0, 0, 0, 0);
  // Small enough that a run stays quick, large enough for every seed.
  options.MaxRecords = 50000;
  auto dataset = LoadDataset(tervik::Context::Background(), path, options);
  if (!dataset) {
    Note(errors, dataset.error());
    return;
  }
  Require(dataset->Bytes == static_cast<std::int64_t>(data.size()), "dataset size");
  for (std::size_t i = 1; i < dataset->Events.size(); ++i) {
    Require(!(dataset->Events.Elapsed(i) < dataset->Events.Elapsed(i - 1)), "events out of order");
  }
  // Every observation reads back the same through the cheap and the whole view.
  for (const auto& [key, series] : dataset->Signals) {
    for (std::size_t i = 0; i < series.size(); ++i) {
      const SignalObservation o = series.Observation(i);
      const SignalRecord r = series[i];
      Require(o.Elapsed == r.Elapsed && o.CNR == r.Signal.CNR && o.Valid == r.Signal.Valid &&
                  o.Elevation == r.Signal.Elevation && o.Azimuth == r.Signal.Azimuth &&
                  o.SkyValid == r.Signal.SkyValid && o.Used == r.Signal.Used,
              "observation views differ");
    }
  }
  (void)dataset->Sources();
  (void)dataset->SignalKeys();
  (void)dataset->EventIndex(dataset->Duration / 2);
}

inline void DatasetPOSEntry(Bytes data, ErrorList errors = nullptr) { loadDataset(data, true, errors); }

inline void DatasetStreamEntry(Bytes data, ErrorList errors = nullptr) { loadDataset(data, false, errors); }

}  // namespace korvex::fuzz
