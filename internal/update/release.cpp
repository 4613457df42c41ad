/*
 * Turns a build's release identity into the asset file names and the manifest's platform name. It
 * also parses "vX.Y.Z" tags into comparable Version triples and converts Base64 both ways through
 * OpenSSL's EVP block functions. Decoding rejects any text that does not re-encode to itself, and
 * DecodePublicKey relies on this to read the 32-byte signing key.
 */
#include "internal/update/release.h"

#include <openssl/evp.h>

#include <charconv>

#include "tervik/base/strconv.h"

namespace korvex::update {

std::string Release::ManifestAsset() const { return "Korvex-" + Platform + ".update.json"; }

std::string Release::PackageAsset(std::string_view version) const {
  return "Korvex-" + std::string(version) + "-" + Platform + ".zip";
}

std::string Release::ManifestPlatform() const {
  std::string out = Platform;
  // Only the first dash is replaced: "linux-arm-v7" becomes "linux/arm-v7".
  if (const auto dash = out.find('-'); dash != std::string::npos) out[dash] = '/';
  return out;
}

namespace {

// One decimal part without a leading zero; false on overflow or any other character.
bool versionPart(std::string_view text, std::int64_t& out) {
  // "0" is accepted but "01" is not. The digit loop rejects signs and spaces, which from_chars
  // alone would not all refuse.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // from_chars reports result_out_of_range for a part beyond int64, which fails the check.
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

tervik::Result<Version> ParseVersion(std::string_view text) {
  auto invalid = [&] {
    return tervik::Fail(tervik::Errorf("invalid release version {}", tervik::Quote(text)));
  };
  if (text.size() < 2 || text[0] != 'v') return invalid();
  const std::string_view rest = text.substr(1);
  const auto first = rest.find('.');
  if (first == std::string_view::npos) return invalid();
  const auto second = rest.find('.', first + 1);
  if (second == std::string_view::npos) return invalid();
  Version v;
  if (!versionPart(rest.substr(0, first), v.Major) ||
      !versionPart(rest.substr(first + 1, second - first - 1), v.Minor) ||
      !versionPart(rest.substr(second + 1), v.Patch)) {
    return invalid();
  }
  return v;
}

std::string EncodeBase64(std::string_view bytes) {
  // Four characters per started group of three bytes, plus one byte for the terminating NUL that
  // EVP_EncodeBlock writes. Example: 5 bytes give room for 9 characters, and n is 8.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

tervik::Result<std::string> DecodeBase64(std::string_view text) {
  static const tervik::Error invalid = tervik::Error::New("illegal base64 data");
  if (text.size() % 4 != 0) return tervik::Fail(invalid);
  // Four characters per three bytes, the size EVP_DecodeBlock reports before padding is taken off.
  // Text whose length is not a multiple of 4 was already refused.
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return tervik::Fail(invalid);
  // EVP_DecodeBlock keeps the zero bytes that padding stands for; drop them.
  size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  // Example: four characters ending in "==" are reported as 3 bytes, 2 are dropped and 1 remains.
  if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
  out.resize(static_cast<size_t>(n) - padding);
  // Only the canonical text of these bytes is accepted (no stray bits, no embedded padding).
  if (EncodeBase64(out) != text) return tervik::Fail(invalid);
  return out;
}

tervik::Result<PublicKey> DecodePublicKey(std::string_view text) {
  auto bytes = DecodeBase64(text);
  // All zeros is a placeholder, never a real key.
  if (!bytes || bytes->size() != 32 || bytes->find_first_not_of('\0') == std::string::npos) {
    return tervik::Fail(tervik::Error::New("this build has no valid release signing public key"));
  }
  PublicKey key;
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

}  // namespace korvex::update
