// Creation times from Win32, where every file system the system mounts records one.
#include <windows.h>

#include "tervik/base/file_time.h"
#include "tervik/base/os_error.h"
#include "tervik/base/windows_text.h"

namespace tervik {

Result<Time> CreationTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!::GetFileAttributesExW(windows::Widen(path).c_str(), GetFileExInfoStandard, &info)) {
    return Fail(Wrap(Errno(static_cast<int>(::GetLastError())), "stat " + path));
  }
  // FILETIME counts 100 ns since 1601-01-01, 11644473600 s before the Unix epoch.
  const std::int64_t ticks =
      static_cast<std::int64_t>((std::uint64_t{info.ftCreationTime.dwHighDateTime} << 32) |
                                info.ftCreationTime.dwLowDateTime);
  return Time::FromUnixNano((ticks - 116444736000000000LL) * 100);
}

}  // namespace tervik
