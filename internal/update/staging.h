// The staging folder: a private folder beside the executable (".korvex-update-" + a random part)
// where a verified download waits for the installer, and where the installer keeps its copy, the
// backup and the start-up markers. Only a real folder owned by this user, directly inside the
// executable's folder, is ever treated as one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "internal/update/release_check.h"
#include "tervik/base/context.h"
#include "tervik/base/error.h"

namespace korvex::update {

inline constexpr std::string_view StagePrefix = ".korvex-update-";
inline constexpr std::string_view StagedPackage = "package.zip";

// The running program's own executable (from /proc/self/exe).
tervik::Result<std::string> OwnExecutable();

// Whether `stage` is named like a staging folder, is a real folder (not a link) owned by this
// user and closed to everyone else (0700), and its parent is exactly `executable`'s folder.
bool ValidStage(const std::string& stage, const std::string& executable);

// Refuses updates where the executable's folder is not writable, as in a system-wide install.
// Error: "this installation cannot update itself: <folder> is not writable (update it through
// the system's package manager)".
tervik::Error CheckUpdatable(const std::string& folder);

// Reports bytes received and the announced total (-1 when the server gives none).
using DownloadProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// Downloads the offered package into a new staging folder inside `folder` (the executable's),
// checks its size and SHA-256 while it arrives and its content afterwards through the same open
// descriptor, and stores the manifest envelope beside it. Returns the staging folder; on any
// failure (cancellation included) nothing is left behind. Errors: CheckUpdatable's, "create
// update staging directory: ...", "download exceeds the signed package size", "download length
// does not match the signed package size", "download does not match the signed package size or
// SHA-256", the package content errors, the client's errors, ctx.Err().
tervik::Result<std::string> Download(const tervik::Context& ctx, const Client& client,
                                     const Offer& offer, const std::string& folder,
                                     const DownloadProgress& progress);

// Removes a staging folder with everything in it; nothing when `stage` is empty.
void RemoveStage(const std::string& stage);

}  // namespace korvex::update
