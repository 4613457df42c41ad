// TLS for a build without a TLS library: every TLS connection is refused with one clear error
// and the caller never goes on in plain text.
#include "tervik/corrsource/tls_client.h"

namespace tervik::corrsource {
namespace {

const Error errNoTLS = Error::New("TLS is not available in this build");

}  // namespace

Error TLSAvailable() { return errNoTLS; }

Result<std::unique_ptr<transport::TCPConn>> TLSClient(std::shared_ptr<transport::TCPConn>,
                                                      std::string_view, transport::SteadyTime) {
  return Fail(errNoTLS);
}

}  // namespace tervik::corrsource
