#include "tervik/transport/errors.h"

#include "tervik/base/os_error.h"

#include <netdb.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tervik::transport {

const Error ErrClosed = Error::New("link closed");

namespace detail {
namespace {

Error lowerFirst(std::string text) {
  if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z') {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return Error::New(std::move(text));
}

}  // namespace

Error SysError(int errnum, std::string_view op) { return Wrap(Errno(errnum), op); }

Error LookupError(int code) {
  switch (code) {
    case EAI_NONAME:
    case EAI_NODATA:
      return Error::New("no such host");
    case EAI_SYSTEM:
      return Errno(errno);
    default:
      return lowerFirst(::gai_strerror(code));
  }
}

}  // namespace detail
}  // namespace tervik::transport
