#include "tervik/crypto/sha256.h"

#include <string_view>

#include <gtest/gtest.h>

namespace tervik {
namespace {

std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(SHA256, KnownDigestsWholeOrInPieces) {
  SHA256 empty;
  EXPECT_EQ(empty.Hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  SHA256 pieces;
  pieces.Add(bytes("a"));
  pieces.Add(bytes("bc"));
  EXPECT_EQ(pieces.Hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace tervik
