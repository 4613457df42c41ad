// Error values of the device links: operating-system failures in the "<op>: <description>"
// shape the rest of the system shows ("open /dev/ttyUSB0: no such file or directory"), and host
// name lookup failures.
#pragma once

#include <string_view>

#include "tervik/base/error.h"

namespace tervik::transport {

// Cause of a Read, Write or line-setting call on a link that has been closed.
extern const Error ErrClosed;  // "link closed"

namespace detail {

// The error for an error number (errno; a Win32 or Winsock code on Windows) as tervik::Errno, so
// its condition and number stay reachable, wrapped as "<op>: <description>" (Go's os.PathError and
// net.OpError shape, e.g. "open /dev/ttyUSB0: no such file or directory").
Error SysError(int errnum, std::string_view op);

// The error for a failed host name lookup (a getaddrinfo code): "no such host" when the name does
// not exist, the resolver's description otherwise, in lower case like Errno's texts.
Error LookupError(int code);

}  // namespace detail
}  // namespace tervik::transport
