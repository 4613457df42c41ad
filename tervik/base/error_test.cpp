#include "tervik/base/error.h"

#include <gtest/gtest.h>

namespace tervik {
namespace {

TEST(Error, NilAndTexts) {
  Error none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.Text(), "<nil>");
  EXPECT_EQ(ErrEOF.Text(), "EOF");
  EXPECT_EQ(ErrUnexpectedEOF.Text(), "unexpected EOF");
  EXPECT_EQ(ErrTimeout.Text(), "i/o timeout");
  EXPECT_EQ(ErrShortWrite.Text(), "short write");
}

TEST(Error, IdentityNotText) {
  Error a = Error::New("receiver closed");
  Error b = Error::New("receiver closed");
  EXPECT_EQ(a, a);
  EXPECT_NE(a, b);
  EXPECT_TRUE(Is(a, a));
  EXPECT_FALSE(Is(a, b));
}

TEST(Error, WrapKeepsChainAndText) {
  Error sentinel = Error::New("closed");
  Error once = Wrap(sentinel, "recording sync");
  Error twice = Wrap(once, fmt::format("save {}", "a.bin"));
  EXPECT_EQ(twice.Text(), "save a.bin: recording sync: closed");
  EXPECT_TRUE(Is(twice, sentinel));
  EXPECT_TRUE(Is(twice, once));
  EXPECT_FALSE(Is(once, twice));
  EXPECT_EQ(twice.Unwrap(), once);

  Error custom = Error::Wrapping(fmt::format("invalid value {} ({})", 3, sentinel), sentinel);
  EXPECT_EQ(custom.Text(), "invalid value 3 (closed)");
  EXPECT_TRUE(Is(custom, sentinel));
  EXPECT_FALSE(Is(Errorf("{}", sentinel), sentinel));
}

TEST(Error, JoinKeepsBothTextsAndTheFirstChain) {
  Error first = Error::New("recording queue overflow");
  Error second = Error::New("close a.bin: input/output error");
  EXPECT_FALSE(Join({}, {}));
  EXPECT_EQ(Join({}, second), second);
  EXPECT_EQ(Join(first, {}), first);
  Error both = Join(first, second);
  EXPECT_EQ(both.Text(), "recording queue overflow\nclose a.bin: input/output error");
  EXPECT_TRUE(Is(both, first));
}

TEST(Error, ResultCarriesEither) {
  auto half = [](int v) -> Result<int> {
    if (v % 2) return Fail(Errorf("odd value {}", v));
    return v / 2;
  };
  EXPECT_EQ(half(4).value(), 2);
  ASSERT_FALSE(half(3).has_value());
  EXPECT_EQ(half(3).error().Text(), "odd value 3");
}

}  // namespace
}  // namespace tervik
