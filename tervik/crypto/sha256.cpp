#include "tervik/crypto/sha256.h"

#include <openssl/evp.h>

namespace tervik {

struct SHA256::state {
  EVP_MD_CTX* ctx = nullptr;
};

SHA256::SHA256() : state_(std::make_unique<state>()) {
  state_->ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr);
}

SHA256::~SHA256() { EVP_MD_CTX_free(state_->ctx); }

void SHA256::Add(std::span<const std::uint8_t> data) {
  EVP_DigestUpdate(state_->ctx, data.data(), data.size());
}

std::string SHA256::Hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(state_->ctx, digest, &len);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

}  // namespace tervik
