#include "internal/model/ring.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace korvex::model {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Points are told apart by T.
std::vector<double> times(const std::vector<Point>& points) {
  std::vector<double> out;
  for (const Point& p : points) out.push_back(p.T);
  return out;
}

Ring filled(int capacity, int count) {
  Ring ring = NewRing(capacity);
  for (int i = 1; i <= count; ++i) ring.Add(Point{.T = double(i)});
  return ring;
}

// Every fill state, from empty through exactly full to wrapped more than once, copies out the
// newest min(count, capacity) points oldest first.
TEST(Ring, CopyHoldsNewestPointsOldestFirstInEveryState) {
  for (int capacity : {1, 3, 4}) {
    for (int count = 0; count <= 2 * capacity + 1; ++count) {
      SCOPED_TRACE(testing::Message() << "capacity " << capacity << ", count " << count);
      const Ring ring = filled(capacity, count);
      std::vector<double> want;
      for (int i = std::max(1, count - capacity + 1); i <= count; ++i) want.push_back(i);

      EXPECT_EQ(ring.Size(), int(want.size()));
      EXPECT_EQ(ring.Capacity(), capacity);
      EXPECT_THAT(times(ring.Copy()), ElementsAreArray(want));
      const std::optional<Point> last = ring.Last();
      ASSERT_EQ(last.has_value(), count > 0);
      if (last) {
        EXPECT_EQ(last->T, count);
      }
    }
  }
}

TEST(Ring, CopyIntoReusesOnlyFittingStorage) {
  const Ring ring = filled(8, 5);

  std::vector<Point> fits;
  fits.reserve(6);
  const Point* storage = fits.data();
  const std::vector<Point> reused = ring.CopyInto(std::move(fits));
  EXPECT_EQ(reused.data(), storage);
  EXPECT_THAT(times(reused), ElementsAre(1, 2, 3, 4, 5));

  // Too small to hold the points, or larger than the ring could ever need: fresh storage sized
  // for the ring.
  for (std::size_t room : {std::size_t{4}, std::size_t{9}}) {
    std::vector<Point> dst(2, Point{.T = -1});
    dst.reserve(room);
    const Point* old = dst.data();
    const std::vector<Point> got = ring.CopyInto(std::move(dst));
    EXPECT_NE(got.data(), old) << room;
    EXPECT_EQ(got.capacity(), 8u) << room;
    EXPECT_THAT(times(got), ElementsAre(1, 2, 3, 4, 5)) << room;
  }
  EXPECT_EQ(ring.Copy().capacity(), 8u);
}

TEST(Ring, ResizeKeepsNewestInOrder) {
  Ring shrunk = filled(16, 10);
  shrunk.Resize(4);
  EXPECT_EQ(shrunk.Capacity(), 4);
  EXPECT_THAT(times(shrunk.Copy()), ElementsAre(7, 8, 9, 10));
  shrunk.Add(Point{.T = 11});
  EXPECT_THAT(times(shrunk.Copy()), ElementsAre(8, 9, 10, 11));

  Ring grown = filled(3, 5);  // wrapped: storage holds 4, 5, 3
  grown.Resize(8);
  EXPECT_THAT(times(grown.Copy()), ElementsAre(3, 4, 5));
  grown.Add(Point{.T = 6});
  EXPECT_THAT(times(grown.Copy()), ElementsAre(3, 4, 5, 6));
  EXPECT_EQ(grown.Last()->T, 6);

  Ring same = filled(3, 5);
  same.Resize(3);
  same.Add(Point{.T = 6});
  EXPECT_THAT(times(same.Copy()), ElementsAre(4, 5, 6));
}

TEST(Ring, CapacityBelowOneIsOne) {
  Ring ring = NewRing(0);
  EXPECT_EQ(ring.Capacity(), 1);
  ring.Add(Point{.T = 1});
  ring.Add(Point{.T = 2});
  EXPECT_THAT(times(ring.Copy()), ElementsAre(2));

  ring = filled(5, 5);
  ring.Resize(-3);
  EXPECT_EQ(ring.Capacity(), 1);
  EXPECT_THAT(times(ring.Copy()), ElementsAre(5));
}

}  // namespace
}  // namespace korvex::model
