// A load that runs out of memory fails with its own error instead of ending the program. The
// allocations of this test program are counted, and the load is made to fail at chosen points
// of a real capture's load: at its first allocation, in its midst and at its last.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/source/dataset.h"
#include "tests/support/test_data.h"

namespace {

std::atomic<std::int64_t> allocations{0};
// The allocation that fails (counted from 1); 0 = none.
std::atomic<std::int64_t> failAt{0};

}  // namespace

// The replacement pair below is malloc and free; the compiler cannot see that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  const std::int64_t count = ++allocations;
  if (count == failAt.load()) throw std::bad_alloc();
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// Allocations that may fail without an exception (a sort's scratch buffer) take the same heap,
// uncounted: their callers carry on without them.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n == 0 ? 1 : n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace korvex::source {
namespace {

// The allocations one load of `path` makes.
std::int64_t allocationsOfLoad(const std::string& path, const DatasetOptions& options) {
  const std::int64_t before = allocations.load();
  auto d = LoadDataset({}, path, options);
  EXPECT_TRUE(d) << d.error().Text();
  return allocations.load() - before;
}

TEST(LoadDataset, RunningOutOfMemoryIsTheLoadsError) {
  DatasetOptions options;
  options.POSHeight = "ellipsoidal";
  for (const char* file : {"rtcm3/swift_week-rollover-STR24.rtcm3",
                           "nmea/gpsd_ublox-zed-f9p-nmea.log",
                           "pos/matrtklib_kinematic_rover_1Hz_rtk.pos"}) {
    SCOPED_TRACE(file);
    const std::string path = korvex::testing::TestData(file).string();
    allocationsOfLoad(path, options);  // once-only allocations out of the way
    const std::int64_t n = allocationsOfLoad(path, options);
    ASSERT_GT(n, 10);
    for (std::int64_t k : {std::int64_t{1}, n / 3, 2 * n / 3, n}) {
      failAt = allocations.load() + k;
      auto d = LoadDataset({}, path, options);
      failAt = 0;
      ASSERT_FALSE(d) << "allocation " << k << " of " << n;
      EXPECT_EQ(d.error().Text(),
                "offline dataset does not fit in memory; split the file or lower MaxRecords (no "
                "partial result)");
    }
  }
}

}  // namespace
}  // namespace korvex::source
