#include "internal/applog/with_error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tervik/base/os_error.h"

namespace korvex::applog {
namespace {

TEST(WithError, EndingByFirstMatchingCondition) {
  using tervik::Wrap;
  using tervik::Errno;
  using tervik::ErrNotExist;
  using tervik::ErrPermission;
  struct Case {
    tervik::Error err;
    std::string want;
  };
  const Case cases[] = {
      {Wrap(ErrNotExist, "open x"), "Recording failed: file or device not found"},
      // The condition wins over the OS error number that carries it.
      {Wrap(Errno(ENOENT), "open /dev/ttyUSB0"), "Recording failed: file or device not found"},
      {Errno(EACCES), "Recording failed: permission denied"},
      {Wrap(ErrPermission, "save"), "Recording failed: permission denied"},
      {Wrap(Errno(EEXIST), "create"), "Recording failed: already exists"},
      {Wrap(tervik::ErrUnexpectedEOF, "read"), "Recording failed: unexpected end of input"},
      {tervik::ErrEOF, "Recording failed: end of input"},
      {Wrap(tervik::ErrTimeout, "write"), "Recording failed: timed out"},
      {Wrap(Errno(EIO), "write"), "Recording failed (system error 5)"},
      {tervik::Error::New("disk on fire"), "Recording failed"},
      {tervik::Error(), "Recording failed"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithError("Recording failed", c.err), c.want) << c.err.Text();
  }
}

}  // namespace
}  // namespace korvex::applog
