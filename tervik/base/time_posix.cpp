// Local time from the C library's time zone: localtime_r and its tm_gmtoff.
#include <ctime>

#include "tervik/base/time.h"

namespace tervik::detail {

bool breakDown(std::int64_t sec, bool utc, std::tm& out) {
  const auto t = static_cast<std::time_t>(sec);
  return (utc ? gmtime_r(&t, &out) : localtime_r(&t, &out)) != nullptr;
}

int localOffset(std::int64_t sec) {
  std::tm tm{};
  if (!breakDown(sec, false, tm)) return 0;
  return static_cast<int>(tm.tm_gmtoff);
}

}  // namespace tervik::detail
