// The port list from the registry: HKLM\HARDWARE\DEVICEMAP\SERIALCOMM holds one value per serial
// port the system has a driver for, its data the port's name ("COM3"). The key is missing when
// the machine has no serial port at all, which is an empty list, not an error.
#include <windows.h>

#include "tervik/base/os_error.h"
#include "tervik/base/windows_text.h"
#include "tervik/transport/platform.h"
#include "tervik/transport/ports.h"

namespace tervik::transport {

Result<std::vector<std::string>> ListPorts() {
  HKEY key = nullptr;
  LSTATUS rc = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0,
                               KEY_QUERY_VALUE, &key);
  if (rc == ERROR_FILE_NOT_FOUND) return std::vector<std::string>{};
  if (rc != ERROR_SUCCESS) return Fail(Wrap(Errno(rc), "serial port enumeration"));
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    wchar_t valueName[256];
    DWORD valueNameSize = 256;
    wchar_t data[256];
    DWORD dataSize = sizeof data;
    DWORD type = 0;
    rc = ::RegEnumValueW(key, i, valueName, &valueNameSize, nullptr, &type,
                         reinterpret_cast<BYTE*>(data), &dataSize);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    // A value too long for a port name is not one.
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) {
      ::RegCloseKey(key);
      return Fail(Wrap(Errno(rc), "serial port enumeration"));
    }
    if (type != REG_SZ) continue;
    std::wstring_view text(data, dataSize / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.remove_suffix(1);
    std::string name = windows::Narrow(text);
    if (!kCOMPortNames || detail::isCOMPortName(name)) names.push_back(std::move(name));
  }
  ::RegCloseKey(key);
  return names;
}

}  // namespace tervik::transport
