// When a file was created, for naming things after the day a file was made.
#pragma once

#include <string>

#include "tervik/base/error.h"
#include "tervik/base/time.h"

namespace tervik {

// The creation time of the file at `path` (links followed): its birth time where the file
// system records one, otherwise its last modification time, the closest stand-in there is.
// Errors name the path ("statx /x: no such file or directory").
Result<Time> CreationTime(const std::string& path);

}  // namespace tervik
