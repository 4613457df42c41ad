// The release settings this program was built with (see CMakeLists.txt).
#include "cmd/korvex/release_info.h"

namespace korvex::cmd {

const update::Release& ThisRelease() {
  static const update::Release release{KORVEX_RELEASE_VERSION, KORVEX_RELEASE_PUBLIC_KEY,
                                       KORVEX_RELEASE_FEED, KORVEX_RELEASE_PLATFORM};
  return release;
}

}  // namespace korvex::cmd
