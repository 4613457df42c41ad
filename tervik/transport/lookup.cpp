// Address lookup and numeric address text for DialTCP: getaddrinfo and getnameinfo, the same
// calls on POSIX and Winsock ("socket_api.h" is the platform's headers).
#include <cstring>

#include "socket_api.h"
#include "tervik/transport/dial.h"
#include "tervik/transport/hostport.h"

namespace tervik::transport::detail {

// The memcpy in LookUp relies on every resolver address fitting in an Endpoint, and
// sockaddr_storage is the largest address form, so this check proves that at compile time.
static_assert(sizeof(sockaddr_storage) <= sizeof(Endpoint{}.addr));

// Returns stream-socket addresses of any family in the resolver's order. On failure only the
// resolver's code is set and the endpoint list stays empty; an empty host is passed as null.
Lookup LookUp(const std::string& host, const std::string& port, bool numericOnly) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = numericOnly ? AI_NUMERICHOST : 0;
  addrinfo* list = nullptr;
  Lookup r;
  r.code = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &list);
  if (r.code != 0) return r;
  for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    Endpoint ep;
    std::memcpy(ep.addr, ai->ai_addr, ai->ai_addrlen);
    ep.len = static_cast<int>(ai->ai_addrlen);
    r.endpoints.push_back(ep);
  }
  ::freeaddrinfo(list);
  return r;
}

bool IsNoName(int code) { return code == EAI_NONAME; }

// Both host and service are formatted numerically, so no name lookup happens; a formatting failure
// yields "?" rather than an error.
std::string EndpointText(const std::uint8_t* addr, int len) {
  char host[NI_MAXHOST], serv[NI_MAXSERV];
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(addr), static_cast<SockLen>(len), host,
                    sizeof host, serv, sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return "?";
  }
  return JoinHostPort(host, serv);
}

}  // namespace tervik::transport::detail
