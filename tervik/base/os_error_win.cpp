// What a Win32 or Winsock error code means: the system's English description where the system
// has it (the texts do not follow the user's language, as on Linux), and the condition it stands
// for.
#include <windows.h>
#include <winsock2.h>

#include <string>

#include "tervik/base/os_error.h"
#include "tervik/base/windows_text.h"

namespace tervik::detail {
namespace {

std::wstring formatMessage(DWORD code, DWORD language) {
  wchar_t* buffer = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, language, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer != nullptr ? buffer : L"", n);
  ::LocalFree(buffer);
  return text;
}

}  // namespace

std::string systemErrorText(int code) {
  const auto c = static_cast<DWORD>(code);
  std::wstring text = formatMessage(c, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  if (text.empty()) text = formatMessage(c, 0);
  // The system's sentences end in ".\r\n"; errors here are phrases that others extend.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  if (text.empty()) return "system error " + std::to_string(code);
  return windows::Narrow(text);
}

Error systemErrorCondition(int code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ErrNotExist;
    case ERROR_ACCESS_DENIED:
    case WSAEACCES:
      return ErrPermission;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
      return ErrExist;
    default:
      return {};
  }
}

}  // namespace tervik::detail
