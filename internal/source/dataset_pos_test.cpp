/*
 * Exercises .pos loading end to end through LoadDataset, using temporary files and bundled
 * solution files. It covers refusal messages with their line numbers, the required height
 * confirmation, the UTC and GPST time domains, quality zero, and the record limit. It also checks
 * counts, durations and digests of real files, and that week-form stamps agree with calendar-form
 * ones. Further tests cover LoadDataset's general behaviour: refusing anything but a regular file,
 * reporting progress every 65536-byte block, stopping on cancel, and recognizing the .pos
 * extension.
 */
#include "internal/source/dataset_pos.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/source/dataset.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace korvex::source {
namespace {

namespace fs = std::filesystem;

using korvex::testing::TempDir;
using korvex::testing::TestData;

// Options that pass loadPOS's height confirmation; most tests here need them.
DatasetOptions Ellipsoidal() {
  DatasetOptions o;
  o.POSHeight = "ellipsoidal";
  return o;
}

const std::string kGPSTHeader =
    "% ref pos   : 35.1 136.9  104.7280\n"
    "%  GPST   latitude(deg) longitude(deg)  height(m)   Q  ns\n";

TEST(LoadPOS, RefusesBadFilesWithTheLineAndReason) {
  struct Case {
    std::string body;
    std::string want;
  } cases[] = {
      {"2023/07/11 06:04:30.000 35.1 136.8 41.3 1 1\n" + kGPSTHeader,
       "line 1: require RTKLIB LLH header with UTC or GPST time"},
      {"%  time latitude(deg) longitude(deg)\n2023/07/11 06:04:30 35.1 136.8 41.3 1 1\n",
       "line 2: require RTKLIB LLH header with UTC or GPST time"},
      {kGPSTHeader + "2023/07/11 06:04:30.000 35.1 136.8 41.3 1\n", "line 3: incomplete .pos record"},
      {kGPSTHeader + "2023/02/30 06:04:30.000 35.1 136.8 41.3 1 1\n", "line 3: invalid timestamp"},
      {kGPSTHeader + "2023/07/11 6:04:30 35.1 136.8 41.3 1 1\n", "line 3: invalid timestamp"},
      {kGPSTHeader + "2023/07/11 06:04:31 35.1 136.8 41.3 1 1\n\n2023/07/11 06:04:30.9 35.1 136.8 41.3 1 1\n",
       "line 5: out-of-order timestamp"},
      {kGPSTHeader + "2023/07/11 06:04:30 nan 136.8 41.3 1 1\n", "line 3: invalid coordinate"},
      {kGPSTHeader + "2023/07/11 06:04:30 35.1 180.5 41.3 1 1\n", "line 3: coordinate outside LLH range"},
      {kGPSTHeader + "2023/07/11 06:04:30 35.1 136.8 41.3 7 1\n", "line 3: invalid RTKLIB quality"},
      {kGPSTHeader + "2023/07/11 06:04:30 35.1 136.8 41.3 1 -1\n", "line 3: invalid RTKLIB satellite count"},
      {kGPSTHeader, "no .pos records"},
  };
  // One file name is rewritten for every case, so each load sees only that case's body.
  TempDir dir;
  for (const Case& c : cases) {
    std::string path = dir.Write("bad.pos", c.body);
    auto d = LoadDataset({}, path, Ellipsoidal());
    ASSERT_FALSE(d) << c.want;
    EXPECT_EQ(d.error().Text(), c.want);
  }
}

// The empty value, "msl" and the capitalised "Ellipsoidal" are all refused; only the exact
// lowercase word loads.
TEST(LoadPOS, RequiresConfirmedEllipsoidalHeight) {
  auto path = TestData("pos/matrtklib_kinematic_rover_1Hz_rtk.pos").string();
  for (std::string height : {"", "msl", "Ellipsoidal"}) {
    DatasetOptions o;
    o.POSHeight = height;
    auto d = LoadDataset({}, path, o);
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().Text(),
              "confirm .pos height is ellipsoidal before importing; MSL height is not "
              "interchangeable");
  }
  EXPECT_TRUE(LoadDataset({}, path, Ellipsoidal()));
}

// The UTC file uses an uppercase .POS name. Its first record has Q = 0, so it is not valid, has no
// position, and has TimeOfDay 86399 at 23:59:59.5. Its second record, after midnight, carries
// extra columns, which are ignored. For Q = 2 this test expects Quality 5.
TEST(LoadPOS, TimeSystemsAndQualityZero) {
  TempDir dir;
  std::string utc = dir.Write(
      "utc.POS",
      "%  UTC   latitude(deg) longitude(deg)  height(m)   Q  ns\n"
      "2023/07/11 23:59:59.5 35.1 136.8 41.3 0 0\n"
      "2023/07/12 00:00:01.25 35.1 136.8 41.3 2 9 extra columns\n");
  auto d = LoadDataset({}, utc, Ellipsoidal());
  ASSERT_TRUE(d) << d.error().Text();
  EXPECT_EQ(d->TimeDomain, "UTC");
  EXPECT_THAT(d->Warnings,
              ::testing::ElementsAre("Imported .pos height as ellipsoidal by explicit user selection."));
  const auto& r = d->Positions.at("RTKLIB LLH");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_FALSE(r[0].Valid);
  EXPECT_EQ(r[0].Point().Position, nullptr);
  EXPECT_EQ(r[0].TimeOfDay, 86399);
  EXPECT_TRUE(r[1].Valid);
  EXPECT_EQ(r[1].Quality, 5);
  EXPECT_EQ(r[1].SolutionSatellites, 9);
  EXPECT_DOUBLE_EQ(r[1].Elapsed, 1.75);
  EXPECT_DOUBLE_EQ(d->Duration, 1.75);
  EXPECT_EQ(r[1].UTC, tervik::Time::Date(2023, 7, 12, 0, 0, 1, 250000000));
  EXPECT_EQ(r[1].TimeOfDay, 1);
  // Events are one per record and in file order, so index 1 is the second record's "Q=2".
  EXPECT_EQ(d->Events[1].Message, "Q=2");

  std::string gpst = dir.Write("gpst.pos", kGPSTHeader + "2023/07/11 06:04:30 35.1 136.8 41.3 1 1\n");
  d = LoadDataset({}, gpst, Ellipsoidal());
  ASSERT_TRUE(d) << d.error().Text();
  EXPECT_EQ(d->TimeDomain, "GPST");
  // A GPST file leaves UTC unset, and its ref pos line is kept as three strings.
  EXPECT_TRUE(d->Positions.at("RTKLIB LLH")[0].UTC.IsZero());
  EXPECT_THAT(d->POSReferenceLLH, ::testing::ElementsAre("35.1", "136.9", "104.7280"));
  EXPECT_THAT(d->Warnings,
              ::testing::ElementsAre(
                  "Imported .pos height as ellipsoidal by explicit user selection.",
                  "GPST retained; UTC unavailable without a leap-second conversion. Compare on "
                  "relative time only."));
}

// The limit is inclusive: three records fail with MaxRecords 2 and load with MaxRecords 3.
TEST(LoadPOS, RecordLimit) {
  TempDir dir;
  std::string path = dir.Write("three.pos", kGPSTHeader +
                                                "2023/07/11 06:04:30 35.1 136.8 41.3 1 1\n"
                                                "2023/07/11 06:04:31 35.1 136.8 41.3 1 1\n"
                                                "2023/07/11 06:04:32 35.1 136.8 41.3 1 1\n");
  DatasetOptions o = Ellipsoidal();
  o.MaxRecords = 2;
  auto d = LoadDataset({}, path, o);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().Text(), "offline record limit exceeded; no partial result");
  o.MaxRecords = 3;
  EXPECT_TRUE(LoadDataset({}, path, o));
}

// Fixed solutions are counted as Quality 4 and float solutions as Quality 5. Duration is last
// epoch minus first epoch in seconds, and there is exactly one event per record.
TEST(LoadPOS, RealSolutionFiles) {
  struct Case {
    std::string file;
    std::size_t records;
    int fixed, floats;
    double duration;
    std::string sha256;
  } cases[] = {
      {"pos/rtklibpy_demo5_b34f_f.pos", 4521, 4449, 72, 4520,
       "c0948a82ad3c6fb6c41df17b7f95383b3889e133dda92ea23ce00cc67f5d8eb9"},
      {"pos/rtklibpy_py_0315f.pos", 4521, 1649, 2872, 4520,
       "cbe2d4dffcecf908bde2695b155f92e42d4f42a1a2735324dba5c8f4863aabdb"},
      {"pos/matrtklib_kinematic_reference_1Hz.pos", 1231, 1231, 0, 1230,
       "2984430c61c0c939ebd2b1baae2826a2ab7e2c5df2eee9ba416ae68abf996a76"},
      {"pos/matrtklib_kinematic_rover_1Hz_rtk.pos", 531, 142, 389, 1228,
       "40031da1bb480a5bfdd65e77e142f3a87b418f17c698dcac8a9c5317963f0fe6"},
  };
  for (const Case& c : cases) {
    auto path = TestData(c.file).string();
    auto d = LoadDataset({}, path, Ellipsoidal());
    ASSERT_TRUE(d) << c.file << ": " << d.error().Text();
    EXPECT_EQ(d->SHA256, c.sha256) << c.file;
    EXPECT_EQ(d->Bytes, static_cast<std::int64_t>(fs::file_size(path)));
    EXPECT_EQ(d->TimeDomain, "GPST");
    const auto& r = d->Positions.at("RTKLIB LLH");
    ASSERT_EQ(r.size(), c.records) << c.file;
    EXPECT_EQ(d->Events.size(), c.records);
    int fixed = 0, floats = 0;
    for (const auto& p : r) {
      fixed += p.Quality == 4;
      floats += p.Quality == 5;
    }
    EXPECT_EQ(fixed, c.fixed) << c.file;
    EXPECT_EQ(floats, c.floats) << c.file;
    EXPECT_DOUBLE_EQ(d->Duration, c.duration) << c.file;
  }
}

// The two files are loaded as calendar-stamped and week-stamped; their first and last epochs must
// match exactly.
TEST(LoadPOS, WeekAndSecondsOfWeekEqualCalendarTime) {
  auto calendar = LoadDataset({}, TestData("pos/rtklibpy_demo5_b34f_f.pos").string(), Ellipsoidal());
  auto week = LoadDataset({}, TestData("pos/rtklibpy_py_0315f.pos").string(), Ellipsoidal());
  ASSERT_TRUE(calendar && week);
  const auto& a = calendar->Positions.at("RTKLIB LLH");
  const auto& b = week->Positions.at("RTKLIB LLH");
  EXPECT_EQ(a.front().Epoch, b.front().Epoch);
  EXPECT_EQ(b.front().Epoch, tervik::Time::Date(2020, 12, 24, 21, 28, 42, 0));
  EXPECT_EQ(a.back().Epoch, b.back().Epoch);
  // TimeOfDay is taken from the epoch's own clock, with no leap-second shift, so 21:28:42 gives
  // 77322.
  EXPECT_EQ(b.front().TimeOfDay, 21 * 3600 + 28 * 60 + 42);
}

// A FIFO, a directory path and a device are each refused with the same message, and a missing file
// reports its error from the system.
TEST(LoadDataset, RefusesAnythingButARegularFile) {
  TempDir dir;
  std::string fifo = dir.File("pipe.pos");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, dir.File(""), std::string("/dev/null")}) {
    auto d = LoadDataset({}, path, Ellipsoidal());
    ASSERT_FALSE(d) << path;
    EXPECT_EQ(d.error().Text(), "select a regular file") << path;
  }
  auto missing = LoadDataset({}, dir.File("missing.log"), {});
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().Text(), ::testing::HasSubstr("no such file or directory"));
}

// Progress comes once per 65536-byte block, with the last call giving the file size. For example,
// a file of 100000 bytes gives two calls, 65536 and then 100000.
TEST(LoadDataset, ProgressByBlockAndCancelWithinOne) {
  for (const char* file : {"pos/rtklibpy_demo5_b34f_f.pos", "nmea/gpsd_gpsdf.log"}) {
    SCOPED_TRACE(file);
    const std::string path = TestData(file).string();
    const auto size = static_cast<std::int64_t>(fs::file_size(path));
    std::vector<std::int64_t> read;
    auto d = LoadDataset({}, path, Ellipsoidal(), [&](std::int64_t bytes, std::int64_t total) {
      EXPECT_EQ(total, size);
      read.push_back(bytes);
    });
    ASSERT_TRUE(d) << d.error().Text();
    ASSERT_EQ(read.size(), static_cast<std::size_t>((size + 65535) / 65536));
    for (std::size_t i = 0; i + 1 < read.size(); ++i) EXPECT_EQ(read[i], 65536 * std::int64_t(i + 1));
    EXPECT_EQ(read.back(), size);

    // Cancelled while the first block is read: nothing after that block.
    auto [ctx, cancel] = tervik::WithCancel(tervik::Context::Background());
    read.clear();
    // Cancelling inside the first progress call must stop the load before a second block is read,
    // and it must fail with ErrCanceled.
    d = LoadDataset(ctx, path, Ellipsoidal(), [&, &cancel = cancel](std::int64_t bytes, std::int64_t) {
      read.push_back(bytes);
      cancel();
    });
    ASSERT_FALSE(d);
    EXPECT_TRUE(tervik::Is(d.error(), tervik::ErrCanceled)) << d.error().Text();
    EXPECT_EQ(read, std::vector<std::int64_t>{65536});
  }
}

// Only the last path element's extension counts, compared without regard to case and with either
// separator; "b.pos/run" and ".posx" do not match.
TEST(LoadDataset, POSExtensionIsTheFileNamesOwn) {
  EXPECT_TRUE(detail::isPOSPath("/a/b/run.POS"));
  EXPECT_TRUE(detail::isPOSPath("C:\\runs\\x.Pos"));
  EXPECT_FALSE(detail::isPOSPath("/a/b.pos/run"));
  EXPECT_FALSE(detail::isPOSPath("/a/run.posx"));
  EXPECT_FALSE(detail::isPOSPath("/a/run"));
}

}  // namespace
}  // namespace korvex::source
