#include "cmd/korvex/release_info.h"

#include <nlohmann/json.hpp>

namespace korvex::cmd {

std::string ReleaseInfoJSON(const update::Release& release) {
  nlohmann::ordered_json j;
  j["Version"] = release.Version;
  j["PublicKey"] = release.PublicKey;
  return j.dump();
}

}  // namespace korvex::cmd
