#include "internal/applog/with_error.h"

#include <fmt/format.h>

#include <optional>

#include "tervik/base/os_error.h"

namespace korvex::applog {

using tervik::ErrNotExist;
using tervik::ErrPermission;
using tervik::ErrExist;
using tervik::ErrnoOf;

std::string WithError(std::string_view message, const tervik::Error& err) {
  struct ending {
    const tervik::Error& condition;
    std::string_view text;
  };
  const ending endings[] = {
      {ErrNotExist, ": file or device not found"},
      {ErrPermission, ": permission denied"},
      {ErrExist, ": already exists"},
      {tervik::ErrUnexpectedEOF, ": unexpected end of input"},
      {tervik::ErrEOF, ": end of input"},
      {tervik::ErrTimeout, ": timed out"},
  };
  for (const ending& e : endings) {
    if (tervik::Is(err, e.condition)) return fmt::format("{}{}", message, e.text);
  }
  if (const std::optional<int> code = ErrnoOf(err)) {
    return fmt::format("{} (system error {})", message, *code);
  }
  return std::string(message);
}

}  // namespace korvex::applog
