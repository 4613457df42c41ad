// TLS for caster connections, over OpenSSL: the peer's certificate must chain to the system's
// trust store and name the host (or IP address) that was dialled; TLS 1.2 is the oldest version
// spoken. There is deliberately no way to switch verification off.
//
// A build without OpenSSL (the Windows build) has no TLS at all (tls_client_none.cpp): every TLS
// connection fails with "TLS is not available in this build".
#pragma once

#include <memory>
#include <string_view>

#include "tervik/base/error.h"
#include "tervik/transport/tcp.h"

namespace tervik::corrsource {

// Nothing where this build speaks TLS; otherwise the error every TLS connection fails with, for
// callers that refuse a TLS source before dialling.
Error TLSAvailable();

// Runs the client handshake over `tcp` until `deadline` and returns the connection that reads and
// writes through TLS; its Close closes `tcp`. `host` is what the certificate must name; a DNS
// name is also sent as SNI. One task may read while another writes. Fails with "corrsource: TLS
// handshake failed" (wrapping the cause: a verification failure, a time-out, a closed link).
Result<std::unique_ptr<transport::TCPConn>> TLSClient(std::shared_ptr<transport::TCPConn> tcp,
                                                      std::string_view host,
                                                      transport::SteadyTime deadline);

}  // namespace tervik::corrsource
