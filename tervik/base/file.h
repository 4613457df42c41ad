// Writing whole files so that they appear only complete: the data go to a temporary file in the
// target's folder, which is then moved over the target in one step. A failure leaves the old
// target (or none) and no temporary file behind.
#pragma once

#include <string>
#include <string_view>

#include "tervik/base/error.h"

namespace tervik {

// Replaces (or creates) `path` with `data`. The new file gets permissions `perm` less the
// process's umask. Errors name the operation and the path ("open /x/r.json: permission denied").
Error WriteFileAtomic(const std::string& path, std::string_view data, unsigned perm = 0644);

}  // namespace tervik
