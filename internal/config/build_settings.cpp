#include "internal/config/build_settings.h"

namespace korvex::config {

std::string_view DefaultRTKLIBRemote() { return KORVEX_RTKLIB_REMOTE; }

std::string_view RTKLIBArchiveSHA256() { return KORVEX_RTKLIB_SHA256; }

}  // namespace korvex::config
