// Host name lookup failures from Winsock's getaddrinfo, whose codes are WSA error codes.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "tervik/base/os_error.h"
#include "tervik/transport/errors.h"

namespace tervik::transport::detail {

Error LookupError(int code) {
  switch (code) {
    case WSAHOST_NOT_FOUND:
    case WSANO_DATA:
      return Error::New("no such host");
    default:
      return Errno(code);
  }
}

}  // namespace tervik::transport::detail
