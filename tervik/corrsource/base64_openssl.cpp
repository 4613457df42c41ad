// Base64 for the NTRIP Authorization header, from OpenSSL.
#include <openssl/evp.h>

#include "tervik/corrsource/ntrip_request.h"

namespace tervik::corrsource {

std::string Base64(std::string_view data) {
  std::string out(4 * ((data.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(data.data()),
                                static_cast<int>(data.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace tervik::corrsource
