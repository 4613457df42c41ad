// Export files appear only complete: the content is produced in memory, written to a temporary
// file in the target folder and moved over the target in one step.
#pragma once

#include <string>

#include "tervik/base/error.h"
#include "tervik/base/function_ref.h"
#include "tervik/base/io.h"

namespace korvex::analysis {

// Runs `write` against an in-memory writer and, when it succeeds, replaces `path` atomically. On
// any failure `path` is as it was and no temporary file is left.
tervik::Error ExportFile(const std::string& path,
                         tervik::FunctionRef<tervik::Error(tervik::Writer&)> write);

}  // namespace korvex::analysis
