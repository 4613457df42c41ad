/*
 * Compares the first three characters with "COM", upper-casing ASCII lower-case letters by hand so
 * the result does not depend on the locale.
 */
#include "tervik/transport/ports.h"

namespace tervik::transport {
namespace detail {

bool isCOMPortName(std::string_view name) {
  // Shorter names, including the empty one, cannot hold the prefix.
  if (name.size() < 3) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    const char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A')
                                                    : name[i];
    if (c != "COM"[i]) return false;
  }
  return true;
}

}  // namespace detail
}  // namespace tervik::transport
