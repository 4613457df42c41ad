// SHA-256 digests over OpenSSL, for checking downloads against a known digest and for naming the
// exact bytes a dataset was loaded from. Digests are written as 64 lower-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace tervik {

// An incremental SHA-256: Add the bytes in any number of pieces, then take Hex once.
class SHA256 {
 public:
  SHA256();
  ~SHA256();
  SHA256(const SHA256&) = delete;
  SHA256& operator=(const SHA256&) = delete;

  void Add(std::span<const std::uint8_t> data);
  // The lower-case hex digest of everything added.
  std::string Hex();

 private:
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace tervik
