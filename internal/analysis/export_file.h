// Export files appear only complete: the content is produced in memory, written to a temporary
// file in the target folder and moved over the target in one step.
#pragma once

#include <string>

#include "tervik/base/error.h"
#include "tervik/base/file.h"
#include "tervik/base/function_ref.h"
#include "tervik/base/io.h"

namespace korvex::analysis {

// Runs `write` against an in-memory writer and, when it succeeds, moves the result onto `path` in
// one step. With Existing::Keep an existing `path` is never replaced: the export then fails with
// an error wrapping ErrExist. On any failure `path` is as it was and no temporary file is left.
tervik::Error ExportFile(const std::string& path,
                         tervik::FunctionRef<tervik::Error(tervik::Writer&)> write,
                         tervik::Existing existing = tervik::Existing::Replace);

}  // namespace korvex::analysis
