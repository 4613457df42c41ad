/*
 * Checks that Errno gives one shared value per number, with lower-cased text, and that it wraps
 * exactly the expected condition. Also checks that ErrnoOf finds the number through wrapping, but
 * not from a bare condition or from matching text.
 */
#include "tervik/base/os_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tervik {
namespace {

TEST(Errno, OneValuePerNumberWithItsCondition) {
  EXPECT_EQ(Errno(ENOENT), Errno(ENOENT));
  EXPECT_NE(Errno(ENOENT), Errno(EIO));
  EXPECT_EQ(Errno(ENOENT).Text(), "no such file or directory");

  struct Case {
    int code;
    const Error* condition;  // null: none
  };
  const Case cases[] = {{ENOENT, &ErrNotExist}, {EACCES, &ErrPermission}, {EPERM, &ErrPermission},
                        {EEXIST, &ErrExist},    {ENOTEMPTY, &ErrExist},   {EIO, nullptr},
                        {EBUSY, nullptr}};
  for (const Case& c : cases) {
    const Error err = Errno(c.code);
    // Each code is checked against all three conditions, so wrapping a wrong one also fails.
    for (const Error* cond : {&ErrNotExist, &ErrPermission, &ErrExist}) {
      EXPECT_EQ(Is(err, *cond), cond == c.condition) << c.code << " " << cond->Text();
    }
  }
}

TEST(Errno, NumberFoundThroughWrapping) {
  const Error wrapped =
      Wrap(Wrap(Errno(EBUSY), "open /dev/ttyUSB0"), "connect");
  EXPECT_EQ(ErrnoOf(wrapped), EBUSY);
  EXPECT_EQ(ErrnoOf(Errno(ENOENT)), ENOENT);
  EXPECT_EQ(ErrnoOf(ErrNotExist), std::nullopt);
  // The text matches ENOENT's error, but ErrnoOf matches by identity, not by text.
  EXPECT_EQ(ErrnoOf(Error::New("no such file or directory")), std::nullopt);
  EXPECT_EQ(ErrnoOf(Error()), std::nullopt);
}

}  // namespace
}  // namespace tervik
