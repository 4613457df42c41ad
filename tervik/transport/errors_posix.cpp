// Host name lookup failures from getaddrinfo's EAI_* codes.
#include <netdb.h>

#include <cerrno>
#include <string>

#include "tervik/base/os_error.h"
#include "tervik/transport/errors.h"

namespace tervik::transport::detail {
namespace {

// Lowercases the first letter only when the second is lowercase too, so "Temporary failure"
// becomes "temporary failure" while "IPv6" and one-letter texts stay as they are.
Error lowerFirst(std::string text) {
  if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z') {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return Error::New(std::move(text));
}

}  // namespace

Error LookupError(int code) {
  switch (code) {
    case EAI_NONAME:
    case EAI_NODATA:
      return Error::New("no such host");
    // EAI_SYSTEM puts the real cause in errno, so the error is built from errno instead of the
    // lookup code.
    case EAI_SYSTEM:
      return Errno(errno);
    default:
      return lowerFirst(::gai_strerror(code));
  }
}

}  // namespace tervik::transport::detail
