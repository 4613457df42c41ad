// The release identity of this build and the one-line answer of --release-info.
#pragma once

#include <string>

#include "internal/update/release.h"

namespace korvex::cmd {

// The build's release settings (version, signing key, feed, platform), fixed when the program
// is linked: each program target compiles its own copy of release_build.cpp.
const update::Release& ThisRelease();

// {"Version":...,"PublicKey":...} on one line, without the line feed; the key is empty in a
// build without one.
std::string ReleaseInfoJSON(const update::Release& release);

}  // namespace korvex::cmd
