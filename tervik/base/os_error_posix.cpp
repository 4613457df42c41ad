// What an errno value means: glibc's own description and the condition it stands for.
#include <cstring>
#include <string>
#include <system_error>

#include "tervik/base/os_error.h"

namespace tervik::detail {

std::string systemErrorText(int code) {
  // strerrordesc_np is neither localised nor kept in a shared buffer, unlike strerror.
  const char* desc = ::strerrordesc_np(code);
  return desc != nullptr ? desc : "errno " + std::to_string(code);
}

Error systemErrorCondition(int code) {
  const std::error_condition c = std::system_category().default_error_condition(code);
  if (c == std::errc::no_such_file_or_directory) return ErrNotExist;
  if (c == std::errc::permission_denied || c == std::errc::operation_not_permitted) {
    return ErrPermission;
  }
  if (c == std::errc::file_exists || c == std::errc::directory_not_empty) return ErrExist;
  return {};
}

}  // namespace tervik::detail
