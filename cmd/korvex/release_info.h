// The release identity compiled into the program (CMake cache variables KORVEX_RELEASE_VERSION
// and KORVEX_RELEASE_PUBLIC_KEY), and the one-line answer of --release-info.
#pragma once

#include <string>
#include <string_view>

namespace korvex::cmd {

// The release version text, such as "v0.1.0".
std::string_view ReleaseVersion();

// The release-signing Ed25519 public key as standard Base64 (44 characters).
std::string_view ReleasePublicKey();

// {"Version":...,"PublicKey":...} on one line, without the line feed.
std::string ReleaseInfoJSON();

}  // namespace korvex::cmd
