/*
 * Tests that a PPKJob logs its start, its body's reports and exactly one closing line chosen by
 * the outcome, and that Poll gives the result once. Also tested are the raw rover import, the
 * matching of a running recording's files and the start of the PPK core download.
 */
#include "internal/ppk/job.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/ppk/diagnostic.h"
#include "internal/ppk/process_rover.h"
#include "internal/ppk/raw_import.h"
#include "internal/ppk/rtklib_install.h"
#include "tervik/base/os_error.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace korvex::ppk {
namespace {

namespace fs = std::filesystem;
using korvex::testing::TempDir;
using korvex::testing::WaitUntil;

std::vector<std::string> drain(applog::Log& log) {
  std::vector<std::string> out;
  for (const auto& e : log.Drain())
    out.push_back(std::string(applog::LevelName(e.Level)) + " " + e.Message);
  return out;
}

// Runs a job to its end; what Poll gave.
std::optional<std::string> finish(PPKJob& job) {
  std::optional<std::string> result;
  EXPECT_TRUE(WaitUntil([&] { return (result = job.Poll()).has_value(); }));
  // Once the result has been delivered, Poll must return nothing.
  EXPECT_FALSE(job.Poll());  // once only
  return result;
}

TEST(PPKJob, LogsTheEndByKindOfOutcome) {
  struct Case {
    std::string reload;
    tervik::Error err;
    std::string wantLog, wantResult;
  } cases[] = {
      {"/p/raw/r.log", {}, "", "/p/raw/r.log"},
      {"/p/raw/r.log", errPPKBaseRequired, "WARN " + errPPKBaseRequired.Text(), ""},
      {"/p/raw/r.log",
       tervik::Wrap(ppkDiagnostic("select a RINEX navigation file"), "base-navigation"),
       "ERROR select a RINEX navigation file", ""},
      {"/p/raw/r.log", tervik::Wrap(tervik::Errno(ENOENT), "open /x"),
       "ERROR PPK processing failed: file or device not found", ""},
      {"", tervik::Error::New("odd"), "ERROR Import Base file failed", ""},
  };
  // Success adds no closing line and returns the reload path, and a wrapped diagnostic logs only
  // its own text. An unexpected error uses the processing label when there is a rover and the
  // import label when there is none.
  for (const Case& c : cases) {
    applog::Log log;
    PPKJob job(log, "Processing", c.reload,
               [&](const tervik::Context&, const Report& report, Progress& progress) {
                 report("a step");
                 progress.Update(50, 100);
                 return c.err;
               });
    EXPECT_EQ(finish(job), c.wantResult);
    std::vector<std::string> want{"INFO Processing", "INFO a step"};
    if (!c.wantLog.empty()) want.push_back(c.wantLog);
    EXPECT_EQ(drain(log), want);
    // The progress set by the body can still be read after the job has ended.
    EXPECT_EQ(job.progress().Snapshot().current, 50);
  }
}

TEST(PPKJob, CancelStopsTheWorkAndIsLoggedOnce) {
  applog::Log log;
  PPKJob job(log, "Processing", "/p/raw/r.log",
             [](const tervik::Context& ctx, const Report&, Progress&) {
               // The body blocks until the job is cancelled and then returns an error wrapping the
               // cancellation, which must still be logged only as a cancel.
               ctx.Done().Wait();
               return tervik::Wrap(ctx.Err(), "rnx2rtkp failed");
             });
  // Poll gives nothing while the job is still running.
  EXPECT_FALSE(job.Poll());
  job.Cancel();
  EXPECT_EQ(finish(job), "");
  EXPECT_EQ(drain(log), (std::vector<std::string>{"INFO Processing", "INFO PPK job canceled."}));
}

TEST(RawImport, RunsAndReportsTheImport) {
  TempDir dir;
  const std::string source = dir.Write("rover_240105_1.log", "raw");
  applog::Log log;
  RawImport ok(log, dir.File("projects"), source);
  std::optional<rawImportResult> result;
  ASSERT_TRUE(WaitUntil([&] { return (result = ok.Poll()).has_value(); }));
  EXPECT_FALSE(result->err);
  // The rover is filed under projects/240105/raw, the folder matching the 240105 in its file name.
  EXPECT_EQ(result->path, dir.File("projects/240105/raw/rover_240105_1.log"));
  RawImport again(log, dir.File("projects"), source);
  ASSERT_TRUE(WaitUntil([&] { return (result = again.Poll()).has_value(); }));
  // Importing the same file again fails with ErrExist and is logged as an ERROR.
  EXPECT_TRUE(tervik::Is(result->err, tervik::ErrExist));
  EXPECT_EQ(drain(log),
            (std::vector<std::string>{"INFO Importing Rover raw data: rover_240105_1.log",
                                      "INFO Imported Rover: 240105/raw/rover_240105_1.log",
                                      "INFO Importing Rover raw data: rover_240105_1.log",
                                      "ERROR Import Rover failed: already exists"}));
}

TEST(RawImport, TheFilesOfTheRunningRecordingWait) {
  TempDir dir;
  const std::string device = dir.Write("COM3_240105103000_123456789.log", "x");
  const std::string correction = dir.Write("COM3_240105103000_123456789.correction.log", "y");
  fs::create_symlink(device, dir.File("link.log"));
  // The device's own file, its .correction.log companion, its name in upper case and a symlink to
  // it all count as the recording's; an unrelated file or an empty device path does not.
  EXPECT_TRUE(isRecordingFile(device, device));
  EXPECT_TRUE(isRecordingFile(correction, device));
  EXPECT_TRUE(isRecordingFile(dir.File("COM3_240105103000_123456789.LOG"), device));
  EXPECT_TRUE(isRecordingFile(dir.File("link.log"), device));
  EXPECT_FALSE(isRecordingFile(dir.Write("other.log", "z"), device));
  EXPECT_FALSE(isRecordingFile(device, ""));
}

TEST(StartPPKCoreDownload, FindsTheInstalledToolsAndStopsWhenAsked) {
  TempDir dir;
  applog::Log log;
  Progress progress;
  auto stop = startPPKCoreDownload(log, progress, dir.File("bin/3rd"), "https://127.0.0.1:1/x.zip",
                                   std::string(64, '0'));
  std::vector<std::string> lines;
  ASSERT_TRUE(WaitUntil([&] {
    for (auto& l : drain(log)) lines.push_back(l);
    return !lines.empty();
  }));
  // The download is stopped after the first line; the only line logged says the core is ready, and
  // nothing is created under bin/3rd.
  stop();
  EXPECT_EQ(lines, std::vector<std::string>{"INFO PPK core is ready."});
  EXPECT_FALSE(fs::exists(dir.File("bin/3rd")));
}

}  // namespace
}  // namespace korvex::ppk
