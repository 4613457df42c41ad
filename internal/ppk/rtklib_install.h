// Installing missing RTKLIB tools into the tool folder. On Windows a missing tool is taken from
// the RTKLIB 2.4.3 b34 release archive: downloaded, checked against the digest built into the
// program, and only the two programs extracted and moved in one step each. Linux never downloads
// that archive; a missing tool is reported with the hint to install the rtklib package.
//
// Tools already present stay as they are, valid or not: nothing is ever replaced or deleted.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/applog/log.h"
#include "internal/ppk/progress.h"
#include "internal/ppk/rtklib_tools.h"
#include "tervik/base/context.h"
#include "tervik/base/error.h"

namespace korvex::ppk {

// The largest archive and the largest tool taken from it.
inline constexpr std::int64_t kMaxRTKLIBArchive = 100 * 1024 * 1024;
inline constexpr std::int64_t kMaxRTKLIBTool = 16 * 1024 * 1024;

// Checks both tools in `dir` and installs the missing ones from `url` (see above), logging each
// step to `log` (module "PPK") and showing the download on `progress`. Returns the report of the
// invalid tools, if any, also after installing the missing ones; a failure's own error; or the
// platform's missing hints where it does not download.
tervik::Error installRTKLIB(const tervik::Context& ctx, const std::string& dir,
                            const std::string& url, std::string_view expectedDigest,
                            applog::Log& log, Progress& progress,
                            const rtklibPlatform& platform = nativeRTKLIB());

// Downloads the archive at `url` to `path` (at most kMaxRTKLIBArchive bytes) and checks that its
// SHA-256 is `expectedDigest` (64 lower-case hexadecimal digits).
tervik::Error downloadRTKLIB(const tervik::Context& ctx, const std::string& url,
                             std::string_view expectedDigest, const std::string& path,
                             Progress& progress);

// Extracts RTKLIB_2.4.3_b34/bin/{name} for each of `names` from the archive at `archive` into
// `staging`/{name}, each a valid Windows executable of at most kMaxRTKLIBTool bytes.
tervik::Error extractRTKLIB(const std::string& archive, const std::string& staging,
                            const std::vector<std::string_view>& names);

// Runs installRTKLIB on its own task, as the program does at start-up when "Automatically
// download PPK core" is on: "PPK core is ready." (INFO) when both tools are usable afterwards, the
// error's text (ERROR) otherwise, nothing when cancelled. The returned function cancels the
// installation and waits until its task has ended; the program calls it when it shuts down, and
// `log` and `progress` must stay until then.
std::function<void()> startPPKCoreDownload(applog::Log& log, Progress& progress, std::string dir,
                                           std::string url, std::string expectedDigest);

}  // namespace korvex::ppk
