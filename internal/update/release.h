// What a build knows about its own releases: its version, the release-signing key, the feed it
// checks and the platform name its assets carry. All of these are fixed when the program is built
// (never read from settings); this file turns them into the names and checks the updater needs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "tervik/base/error.h"

namespace korvex::update {

// The build's release identity.
struct Release {
  std::string Version;    // "vMAJOR.MINOR.PATCH" for a release build; anything else: development
  std::string PublicKey;  // Ed25519 key, standard Base64 of 32 bytes; empty: updates switched off
  std::string FeedURL;    // http(s) address of the release feed (".json": a static catalog)
  std::string Platform;   // asset platform name, such as "linux-amd64"

  // "Korvex-<platform>.update.json": the signed manifest asset of every release.
  std::string ManifestAsset() const;
  // "Korvex-<version>-<platform>.zip": the package asset of `version`.
  std::string PackageAsset(std::string_view version) const;
  // The platform as the signed manifest names it: "linux/amd64" for "linux-amd64".
  std::string ManifestPlatform() const;
};

// The executable's file name, and the only entry a package may hold.
inline constexpr std::string_view ProgramName = "korvex";
// Package size bounds, in bytes.
inline constexpr std::int64_t MaxPackageSize = 268435456;
// Signed manifest envelope size bound, in bytes.
inline constexpr std::int64_t MaxManifestSize = 16384;

struct Version {
  std::int64_t Major = 0, Minor = 0, Patch = 0;
  friend auto operator<=>(const Version&, const Version&) = default;
};

// Parses "vX.Y.Z" (decimal, no leading zeros, each part within a signed 64-bit integer).
// Error: "invalid release version \"<text>\"" (Go-quoted), also for parts that would overflow.
tervik::Result<Version> ParseVersion(std::string_view text);

using PublicKey = std::array<std::uint8_t, 32>;

// The 32-byte key from its standard Base64 text.
// Error: "this build has no valid release signing public key".
tervik::Result<PublicKey> DecodePublicKey(std::string_view text);

// Standard Base64 (with padding) both ways; decoding refuses anything that is not canonical.
std::string EncodeBase64(std::string_view bytes);
tervik::Result<std::string> DecodeBase64(std::string_view text);

}  // namespace korvex::update
