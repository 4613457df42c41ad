#include "cmd/korvex/release_info.h"

#include <nlohmann/json.hpp>

namespace korvex::cmd {

std::string_view ReleaseVersion() { return KORVEX_RELEASE_VERSION; }

std::string_view ReleasePublicKey() { return KORVEX_RELEASE_PUBLIC_KEY; }

std::string ReleaseInfoJSON() {
  nlohmann::ordered_json j;
  j["Version"] = ReleaseVersion();
  j["PublicKey"] = ReleasePublicKey();
  return j.dump();
}

}  // namespace korvex::cmd
