// The socket headers of POSIX, for the files that are the same on every platform but for them
// (transport's lookup.cpp, the tests' loopback listener). The Windows build finds
// tervik/transport/win/socket_api.h instead.
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace tervik::transport::detail {

using SockLen = socklen_t;

}  // namespace tervik::transport::detail
