// Loading of RTKLIB position solution files (.pos, LLH form) into a Dataset.
#pragma once

#include <string>

#include "internal/source/dataset.h"
#include "internal/source/dataset_read.h"

namespace korvex::source::detail {

// Reads the whole .pos file. Time stamps are read in calendar form (YYYY/MM/DD hh:mm:ss.sss) or
// as GPS week and seconds of week; both are kept in the time system the column header names.
// `progress` (when set) is called after every block read.
tervik::Result<Dataset> loadPOS(const tervik::Context& ctx, datasetFile& file,
                                const std::string& path, const DatasetOptions& options,
                                const LoadProgress& progress);

// A time stamp of a data line (its first two fields); nothing when they are neither form.
std::optional<tervik::Time> posTimestamp(std::string_view date, std::string_view time);

}  // namespace korvex::source::detail
