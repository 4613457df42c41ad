#include "tervik/base/file_time.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "tervik/base/os_error.h"

namespace tervik {

Result<Time> CreationTime(const std::string& path) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BTIME | STATX_MTIME, &info) !=
      0) {
    return Fail(Wrap(Errno(errno), "statx " + path));
  }
  const struct statx_timestamp& when =
      (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : info.stx_mtime;
  return Time::FromUnixNano(when.tv_sec * 1'000'000'000 + when.tv_nsec);
}

}  // namespace tervik
