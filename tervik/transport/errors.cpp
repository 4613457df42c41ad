/*
 * Defines the closed-link error and builds operating-system errors wrapped with their operation's
 * name.
 */
#include "tervik/transport/errors.h"

#include "tervik/base/os_error.h"

namespace tervik::transport {

const Error ErrClosed = Error::New("link closed");

namespace detail {

Error SysError(int errnum, std::string_view op) { return Wrap(Errno(errnum), op); }

}  // namespace detail
}  // namespace tervik::transport
