// The one request the client sends to an NTRIP caster: an NTRIP 2.0 GET over HTTP/1.1 with the
// header lines in the order casters have been seen to expect.
#pragma once

#include <string>
#include <string_view>

#include "tervik/corrsource/source_uri.h"

namespace tervik::corrsource {

// "GET <escaped path or /> HTTP/1.1", Host (as written in the address), User-Agent, Accept
// gnss/data, Authorization Basic (only when a user name or password is set), Connection close,
// Ntrip-Version Ntrip/2.0 and the empty line, each ended by CR LF. The text holds the password
// (Base64): it goes to the connection and nowhere else.
std::string NTRIPRequest(const SourceURI& uri, std::string_view username, std::string_view password);

// Standard Base64 with padding.
std::string Base64(std::string_view data);

}  // namespace tervik::corrsource
