// Local time from the C runtime's time zone (the system's, or TZ where set): localtime_s, which
// has no tm_gmtoff, so the offset is the local reading taken back as if it were UTC.
#include <ctime>

#include "tervik/base/time.h"

namespace tervik::detail {

bool breakDown(std::int64_t sec, bool utc, std::tm& out) {
  const auto t = static_cast<__time64_t>(sec);
  return (utc ? _gmtime64_s(&out, &t) : _localtime64_s(&out, &t)) == 0;
}

int localOffset(std::int64_t sec) {
  std::tm tm{};
  if (!breakDown(sec, false, tm)) return 0;
  const __time64_t asUTC = _mkgmtime64(&tm);
  return asUTC == -1 ? 0 : static_cast<int>(asUTC - sec);
}

}  // namespace tervik::detail
