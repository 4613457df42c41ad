// Where the configuration file lives, and loading and saving it: the one-time migration from the
// legacy JSON file on first start, saves that happen only when something changed, never over a
// file someone else changed on disk since it was read, and always by an atomic replace.
//
// All of it runs on the window thread; two program instances may share one file.
#pragma once

#include <string>
#include <string_view>

#include "internal/config/app_config.h"
#include "tervik/base/error.h"

namespace korvex::config {

struct ConfigPaths {
  std::string INI;     // the INI file
  std::string Legacy;  // the legacy JSON file to migrate from; empty when there is none
};

// The configuration files for the running program (see configPathsFor). Failure:
// "locate application configuration: <reason>".
tervik::Result<ConfigPaths> locateAppConfig();

// The files for an executable at `exe`: the INI beside it (its name with the last extension
// replaced by ".ini") when `exeFolderWritable`, for portable use; otherwise
// <config>/korvex/korvex.ini. The legacy file is <config>/VORNHALT/Korvex/app.json. <config> is
// `xdgConfigHome` when it is an absolute path, else `home`/.config; with neither, there is no
// legacy file and only the portable INI can be named (else the error "no configuration folder:
// $HOME is not set").
tervik::Result<ConfigPaths> configPathsFor(std::string_view exe, bool exeFolderWritable,
                                           std::string_view xdgConfigHome, std::string_view home);

// The defaults with the file's settings over them. A failure to read the file comes back as it
// is ("open <path>: no such file or directory" wraps tervik::ErrNotExist); a decoding or
// validation failure as "read <path>: <reason>".
tervik::Result<AppConfig> readAppConfig(const std::string& path);

// Validates `c` and writes it to `path` atomically; with `replace` false an existing file is
// never replaced and the failure wraps tervik::ErrExist. Failures: "save <path>: <reason>".
tervik::Error publishAppConfig(const std::string& path, bool replace, const AppConfig& c);

// Saves `next` over `path` when it differs from `previous` (the record last loaded or saved)
// other than in the correction password. Refuses with "save <path>: configuration changed on
// disk; restart korvex before saving settings" when the file no longer holds `previous`, leaving
// it alone.
tervik::Error saveChangedAppConfig(const std::string& path, AppConfig previous, AppConfig next);

// The configuration at start: the INI file; on first start (no INI) the legacy JSON file's
// settings ("migrate <path>: <reason>" when it exists but cannot be used) or the defaults, written
// as a new INI without replacing one another instance created meanwhile (that one is read
// instead). Creates the INI's folder when needed.
tervik::Result<AppConfig> loadAppConfig(const ConfigPaths& paths);

}  // namespace korvex::config
