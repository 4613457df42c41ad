// Base64 for the NTRIP Authorization header, from the system's CryptoAPI (the Windows build has no
// OpenSSL): one line, no line breaks.
#include <windows.h>
#include <wincrypt.h>

#include "tervik/corrsource/ntrip_request.h"

namespace tervik::corrsource {

std::string Base64(std::string_view data) {
  if (data.empty()) return {};
  const auto* bytes = reinterpret_cast<const BYTE*>(data.data());
  const auto size = static_cast<DWORD>(data.size());
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  DWORD n = 0;
  if (!::CryptBinaryToStringA(bytes, size, flags, nullptr, &n)) return {};
  std::string out(n, '\0');
  if (!::CryptBinaryToStringA(bytes, size, flags, out.data(), &n)) return {};
  // n is now the length without the terminating NUL.
  out.resize(n);
  return out;
}

}  // namespace tervik::corrsource
