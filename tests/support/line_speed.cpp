#include "tests/support/line_speed.h"

// termios2 comes from the kernel's headers; <termios.h> must stay out of this file.
#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace korvex::testing {

std::uint32_t LineSpeed(const std::string& device) {
  const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  termios2 t{};
  const bool ok = ::ioctl(fd, TCGETS2, &t) == 0;
  ::close(fd);
  return ok ? t.c_ospeed : 0;
}

}  // namespace korvex::testing
