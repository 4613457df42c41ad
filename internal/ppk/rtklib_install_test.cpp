/*
 * Tests installRTKLIB against a local HTTP server that serves ZIP archives built in SetUp, with
 * the install helper passing the Windows platform so the download path runs on any host. Each test
 * calls the installer, then checks the tool folder listing, the drained log lines and the progress
 * snapshot. The cases cover a verified install and the silent second run, an invalid tool kept and
 * reported, refused archives that leave no files behind, a cancelled download, and the Linux
 * platform, which never downloads.
 */
#include "internal/ppk/rtklib_install.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/ppk/diagnostic.h"
#include "internal/ppk/pe_fixtures.h"
#include "tervik/crypto/sha256.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace korvex::ppk {
namespace {

namespace fs = std::filesystem;
using korvex::testing::HttpServer;
using korvex::testing::ReadFile;
using korvex::testing::TempDir;
using testing::minimalPE;

// Writes a ZIP holding `entries` (name -> bytes) to `path`; its SHA-256.
std::string writeZip(const std::string& path, const std::map<std::string, std::string>& entries) {
  // On an open failure the digest comes back empty, so every later install against this archive
  // fails its digest check.
  int err = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (zip == nullptr) return {};
  for (const auto& [name, bytes] : entries) {
    // The buffer is passed with freep 0, so libzip neither copies nor frees it; `entries` outlives
    // zip_close, where the data is read.
    zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE);
  }
  zip_close(zip);
  // The digest is taken from the finished file on disk, the same bytes the server sends.
  const std::string data = ReadFile(path);
  tervik::SHA256 digest;
  digest.Add({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
  return digest.Hex();
}

class InstallTest : public ::testing::Test {
 protected:
  // rtkplot.exe is a third entry that must not be extracted, and rnx2rtkp.exe has two sections so
  // its bytes can be told apart from convbin.exe.
  void SetUp() override {
    fs::create_directories(served);
    server = std::make_unique<HttpServer>(served);
    ASSERT_TRUE(server->Ready());
    digest = writeZip((served / "rtklib.zip").string(),
                      {{"RTKLIB_2.4.3_b34/bin/convbin.exe", minimalPE()},
                       {"RTKLIB_2.4.3_b34/bin/rnx2rtkp.exe", minimalPE({.sections = 2})},
                       {"RTKLIB_2.4.3_b34/bin/rtkplot.exe", minimalPE()}});
  }

  tervik::Error install(const std::string& url, const std::string& expected,
                        const tervik::Context& ctx = {}) {
    // server->URL joins the path to the local server's address.
    return installRTKLIB(ctx, tools.string(), server->URL(url), expected, log, progress,
                         windowsRTKLIB);
  }
  std::vector<std::string> logged() {
    std::vector<std::string> out;
    // Drain empties the log, so each call sees only the lines written since the previous call.
    for (const auto& e : log.Drain())
      out.push_back(std::string(applog::LevelName(e.Level)) + " " + e.Message);
    return out;
  }
  std::vector<std::string> toolFolder() {
    std::vector<std::string> out;
    // A tool folder that was never created counts as empty.
    if (!fs::exists(tools)) return out;
    for (const auto& e : fs::directory_iterator(tools)) out.push_back(e.path().filename().string());
    // Sorted because directory_iterator yields entries in no fixed order.
    std::sort(out.begin(), out.end());
    return out;
  }

  TempDir dir;
  fs::path served = dir.path() / "served";
  fs::path tools = dir.path() / "bin/3rd";
  std::unique_ptr<HttpServer> server;
  std::string digest;
  applog::Log log;
  Progress progress;
};

TEST_F(InstallTest, InstallsTheMissingToolsFromAVerifiedArchiveOnce) {
  // A false Error means success; only the two tools are expected in the folder afterwards, with no
  // rtkplot.exe and no staging folder.
  EXPECT_FALSE(install("/rtklib.zip", digest));
  EXPECT_EQ(toolFolder(), (std::vector<std::string>{"convbin.exe", "rnx2rtkp.exe"}));
  EXPECT_EQ(ReadFile(tools / "rnx2rtkp.exe"), minimalPE({.sections = 2}));
  EXPECT_EQ(logged(), (std::vector<std::string>{
                          "INFO Downloading RTKLIB 2.4.3 b34 for Windows.",
                          "INFO RTKLIB ZIP SHA-256 verified. Preparing missing tools.",
                          "INFO Installed convbin.exe.", "INFO Installed rnx2rtkp.exe."}));
  const auto shown = progress.Snapshot();
  EXPECT_TRUE(shown.begun && shown.ended && !shown.success);

  // Both present: nothing is downloaded, even from an address that would fail.
  EXPECT_FALSE(install("/missing.zip", digest));
  // With both tools present, the second run writes no log line at all.
  EXPECT_TRUE(logged().empty());
}

TEST_F(InstallTest, AnInvalidToolStaysAndIsReportedAfterTheMissingOneIsInstalled) {
  fs::create_directories(tools);
  // cut = 1 truncates the image, so convbin.exe exists but is invalid.
  const std::string truncated = minimalPE({.cut = 1});
  std::ofstream(tools / "convbin.exe", std::ios::binary) << truncated;
  tervik::Error err = install("/rtklib.zip", digest);
  const std::string report = "convbin.exe is invalid. Move it out of " + tools.string() +
                             ", then restart Korvex with Automatically download PPK core enabled.";
  // value_or(err.Text()) still compares by text when the error is not a diagnostic.
  EXPECT_EQ(ppkDiagnosticText(err).value_or(err.Text()), report);
  // The invalid file is left byte for byte.
  EXPECT_EQ(ReadFile(tools / "convbin.exe"), truncated);
  EXPECT_EQ(ReadFile(tools / "rnx2rtkp.exe"), minimalPE({.sections = 2}));
  const auto lines = logged();
  ASSERT_FALSE(lines.empty());
  // The report is logged as WARN before the install starts, and the install still ends with
  // rnx2rtkp.exe.
  EXPECT_EQ(lines.front(), "WARN " + report);
  EXPECT_EQ(lines.back(), "INFO Installed rnx2rtkp.exe.");
}

TEST_F(InstallTest, RefusesBadArchivesAndAnswersWithoutInstallingAnything) {
  std::string wrong = digest;
  // Changing one digit keeps 64 lower-case hexadecimal digits while making the digest wrong.
  wrong[10] = wrong[10] == '0' ? '1' : '0';
  const std::string partialDigest = writeZip((served / "partial.zip").string(),
                                             {{"RTKLIB_2.4.3_b34/bin/convbin.exe", minimalPE()}});
  const std::string scriptDigest = writeZip((served / "script.zip").string(),
                                            {{"RTKLIB_2.4.3_b34/bin/convbin.exe", "#!/bin/sh\n"},
                                             {"RTKLIB_2.4.3_b34/bin/rnx2rtkp.exe", minimalPE()}});
  const std::string hugeDigest =
      writeZip((served / "huge.zip").string(),
               {{"RTKLIB_2.4.3_b34/bin/convbin.exe", std::string(kMaxRTKLIBTool + 1, '\0')}});
  std::ofstream(served / "text.zip") << "not a zip";
  // The digest of the plain text file is correct, so this case fails only at reading the ZIP.
  const std::string textDigest = [&] {
    tervik::SHA256 d;
    const std::string bytes = "not a zip";
    d.Add({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    return d.Hex();
  }();
  struct Case {
    std::string url, digest, want;
  } cases[] = {
      {"/rtklib.zip", wrong, "RTKLIB ZIP SHA-256 mismatch"},
      {"/missing.zip", digest, "RTKLIB download returned HTTP 404"},
      {"/partial.zip", partialDigest, "RTKLIB ZIP is missing rnx2rtkp.exe"},
      {"/script.zip", scriptDigest,
       "RTKLIB ZIP entry convbin.exe is not a valid Windows executable"},
      {"/huge.zip", hugeDigest, "RTKLIB ZIP entry convbin.exe exceeds the size limit"},
      {"/text.zip", textDigest, "Invalid RTKLIB ZIP"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(install(c.url, c.digest).Text(), c.want) << c.url;
    // Each refusal leaves the tool folder empty: no tool and no staging folder.
    EXPECT_TRUE(toolFolder().empty()) << c.url;  // no tool, no staging folder
  }
  // A non-HTTP scheme is refused with its own text.
  EXPECT_EQ(installRTKLIB({}, tools.string(), "ftp://127.0.0.1/x.zip", digest, log, progress,
                          windowsRTKLIB)
                .Text(),
            "Invalid RTKLIB download URL");
}

TEST_F(InstallTest, CancellingTheDownloadRemovesTheStagingFolder) {
  // The 300 ms deadline expires while the /stall/ download has not finished.
  auto [ctx, cancel] =
      tervik::WithTimeout(tervik::Context::Background(), std::chrono::milliseconds(300));
  EXPECT_EQ(install("/stall/rtklib.zip", digest, ctx), tervik::ErrDeadlineExceeded);
  EXPECT_TRUE(toolFolder().empty());
  // Only the download line is logged; nothing after it.
  EXPECT_EQ(logged(), std::vector<std::string>{"INFO Downloading RTKLIB 2.4.3 b34 for Windows."});
  // Releases the timeout context's resources.
  cancel();
}

TEST_F(InstallTest, LinuxNeverDownloadsAndNamesThePackage) {
  rtklibPlatform withoutPath = linuxRTKLIB;
  // With searchPath off, tools installed on the host in PATH do not count as present.
  withoutPath.searchPath = false;
  tervik::Error err = installRTKLIB({}, tools.string(), server->URL("/rtklib.zip"), digest, log,
                                    progress, withoutPath);
  // The error is both platform hints joined by a newline, convbin first.
  EXPECT_EQ(err.Text(), std::string(linuxRTKLIB.missingHints[0]) + "\n" +
                            std::string(linuxRTKLIB.missingHints[1]));
  EXPECT_TRUE(toolFolder().empty());
  EXPECT_TRUE(logged().empty());
  // Progress is never started, because nothing is downloaded.
  EXPECT_FALSE(progress.Snapshot().begun);
}

}  // namespace
}  // namespace korvex::ppk
