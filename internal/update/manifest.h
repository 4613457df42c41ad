// The signed manifest of a release: an envelope holding a JSON payload and its Ed25519
// signature. Nothing in the payload is believed before the signature over its exact bytes checks
// out with the build's key, and the payload must then name exactly the package being installed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/update/release.h"
#include <nlohmann/json.hpp>
#include "tervik/base/error.h"

namespace korvex::update {

// The envelope as it travels: {"payload": base64, "signature": base64}.
struct SignedManifest {
  std::string Payload;    // the manifest JSON, byte for byte as signed
  std::string Signature;  // 64-byte Ed25519 signature
};

// What the payload says about the package.
struct Manifest {
  std::string Version, Platform, Package;
  std::int64_t Size = 0;
  std::string SHA256;  // hexadecimal
};

// Decodes release metadata: JSON nested at most a few levels deep, so that hostile input cannot
// exhaust the stack. Error: "invalid release metadata: <reason>".
tervik::Result<nlohmann::json> ParseMetadata(std::string_view text);

// The envelope from its JSON text.
tervik::Result<SignedManifest> ParseSignedManifest(std::string_view text);

// The envelope as JSON again, keys "payload" then "signature".
std::string EnvelopeJSON(const SignedManifest& envelope);

// Checks the signature, then that the payload names `version`'s package for this platform with a
// 64-digit digest and a size within bounds. Errors: "release manifest signature is invalid",
// the payload's decode error, "signed release manifest does not match the selected package".
tervik::Result<Manifest> VerifyManifest(const PublicKey& key, const SignedManifest& envelope,
                                        const Release& release, std::string_view version);

}  // namespace korvex::update
