// The one-time migration from the JSON settings file that earlier releases kept in the user's
// configuration folder. Read only: the INI file replaces it.
#pragma once

#include <string_view>

#include "internal/config/app_config.h"
#include "tervik/base/error.h"

namespace korvex::config {

// The defaults with the legacy document's settings over them, validated. Member names match in
// any case, unknown members are ignored, missing or null ones keep the default; a "connection"
// object, when present, replaces the connection settings with zero for its missing members. The
// RTKLIB settings and the correction password are never taken from it. A syntax or type error,
// or a document that is just null, fails with "invalid legacy JSON configuration"; otherwise the
// validation error is returned.
tervik::Result<AppConfig> decodeLegacyAppConfig(std::string_view json);

}  // namespace korvex::config
