// The socket headers of Winsock, for the files that are the same on every platform but for them
// (transport's lookup.cpp, the tests' loopback listener). The POSIX build finds
// tervik/transport/posix/socket_api.h instead.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

namespace tervik::transport::detail {

using SockLen = int;

}  // namespace tervik::transport::detail
