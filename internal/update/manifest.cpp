/*
 * Parses and checks a release's signed manifest. ParseMetadata scans nesting depth before handing
 * text to the JSON parser, and ParseSignedManifest base64-decodes the envelope's two fields.
 * VerifyManifest checks the Ed25519 signature over the exact payload bytes before parsing them,
 * then compares each payload field with the release and the requested version. Every payload
 * refusal after the signature check returns the same mismatch error, and EnvelopeJSON writes an
 * envelope back in the shape ParseSignedManifest reads.
 */
#include "internal/update/manifest.h"

#include <openssl/evp.h>

#include <cctype>
#include <memory>

#include <nlohmann/json.hpp>

namespace korvex::update {

namespace {

// Release metadata is a list of flat records; anything deeper than this is not ours.
constexpr int kMaxDepth = 8;

// Counts brackets only outside strings, so "[[[" inside a quoted name, or after an escaped quote,
// counts zero. It stops at the ninth open level, so 100000 '[' fails early; unbalanced closers are
// left to the parser.
bool withinDepth(std::string_view text) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

tervik::Error mismatch() {
  return tervik::Error::New("signed release manifest does not match the selected package");
}

bool isHexDigest(const std::string& s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool verifySignature(const PublicKey& key, std::string_view payload, std::string_view signature) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()),
      EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // A key OpenSSL rejects, or any signature that is not 64 bytes, is refused before verifying.
  if (!pkey || !md || signature.size() != 64) return false;
  if (EVP_DigestVerifyInit(md.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // Ed25519 runs through the one-shot EVP_DigestVerify with no digest set, and only a return of 1
  // means the signature is valid.
  return EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(),
                          reinterpret_cast<const unsigned char*>(payload.data()),
                          payload.size()) == 1;
}

// A string member, "" when absent; false when present with another type.
bool stringMember(const nlohmann::json& j, const char* key, std::string& out) {
  const auto it = j.find(key);
  // A null member is treated like an absent one and leaves `out` as it was.
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

tervik::Result<nlohmann::json> ParseMetadata(std::string_view text) {
  if (!withinDepth(text)) {
    return tervik::Fail(tervik::Error::New("invalid release metadata: nested too deeply"));
  }
  // With exceptions off, malformed input yields a discarded value instead of throwing.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) {
    return tervik::Fail(tervik::Error::New("invalid release metadata: malformed JSON"));
  }
  return j;
}

tervik::Result<SignedManifest> ParseSignedManifest(std::string_view text) {
  auto j = ParseMetadata(text);
  if (!j) return tervik::Fail(j.error());
  const tervik::Error invalid = tervik::Error::New("invalid release metadata: malformed manifest");
  // An envelope must be an object, so "[]" is refused here.
  if (!j->is_object()) return tervik::Fail(invalid);
  std::string payload, signature;
  if (!stringMember(*j, "payload", payload) || !stringMember(*j, "signature", signature)) {
    return tervik::Fail(invalid);
  }
  auto p = DecodeBase64(payload);
  auto s = DecodeBase64(signature);
  if (!p || !s) return tervik::Fail(invalid);
  return SignedManifest{*p, *s};
}

std::string EnvelopeJSON(const SignedManifest& envelope) {
  // ordered_json keeps insertion order, which puts "payload" before "signature" in the output.
  nlohmann::ordered_json j;
  j["payload"] = EncodeBase64(envelope.Payload);
  j["signature"] = EncodeBase64(envelope.Signature);
  return j.dump();
}

tervik::Result<Manifest> VerifyManifest(const PublicKey& key, const SignedManifest& envelope,
                                        const Release& release, std::string_view version) {
  // The signature is checked first, so unsigned bytes never reach the JSON parser.
  if (!verifySignature(key, envelope.Payload, envelope.Signature)) {
    return tervik::Fail(tervik::Error::New("release manifest signature is invalid"));
  }
  auto j = ParseMetadata(envelope.Payload);
  if (!j) return tervik::Fail(j.error());
  Manifest m;
  if (!j->is_object() || !stringMember(*j, "version", m.Version) ||
      !stringMember(*j, "platform", m.Platform) || !stringMember(*j, "package", m.Package) ||
      !stringMember(*j, "sha256", m.SHA256)) {
    return tervik::Fail(mismatch());
  }
  // An absent size leaves 0, which the bounds check below refuses.
  if (const auto size = j->find("size"); size != j->end()) {
    if (!size->is_number_integer()) return tervik::Fail(mismatch());
    // A size beyond 64 signed bits stays out of range instead of wrapping.
    m.Size = size->is_number_unsigned() && size->get<std::uint64_t>() > MaxPackageSize
                 ? -1
                 : size->get<std::int64_t>();
  }
  // Fields must match exactly, except the digest, which may be hex in either case.
  if (!isHexDigest(m.SHA256) || m.Version != version || m.Platform != release.ManifestPlatform() ||
      m.Package != release.PackageAsset(version) || m.Size < 1 || m.Size > MaxPackageSize) {
    return tervik::Fail(mismatch());
  }
  return m;
}

}  // namespace korvex::update
