// A whole self-update between two real builds of korvex (v1.0.0 and v1.1.0, both trusting a key
// made by the build): the old program runs, the installer copy replaces it, the new version
// confirms and clears the staging folder; and the rollbacks, where the old program is put back
// byte for byte and started again.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tervik/crypto/sha256.h"
#include "tests/support/child_process.h"
#include "tests/support/release_signing.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"
#include "tests/support/wait_until.h"

namespace korvex {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string sha256(const std::string& bytes) {
  tervik::SHA256 d;
  d.Add({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return d.Hex();
}

class UpdateProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    fs::copy_file(KORVEX_OLD, target_);
    fs::permissions(target_, fs::perms(0755));
    std::ofstream(dir_ + "/screen.json")
        << R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
        << R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + dir_ + "/screen.json").c_str(), 1);
  }

  // Stages v1.1.0 whose package holds `program` as the executable, as a finished download and
  // "Install and Restart" leave it: package, signed manifest and the installer copy.
  void stage(const std::string& program) {
    stage_ = dir_ + "/.korvex-update-XXXXXX";
    ASSERT_NE(::mkdtemp(stage_.data()), nullptr);
    const std::string package = stage_ + "/package.zip";
    ASSERT_TRUE(testing::MakeZip(package, {{"korvex", program}}));
    const std::string zip = testing::ReadFile(package);
    testing::SigningKey key(KORVEX_UPDATE_KEY);
    std::ofstream(stage_ + "/Korvex-linux-amd64.update.json")
        << key.Envelope(testing::ManifestPayload("v1.1.0", "linux/amd64",
                                                 "Korvex-v1.1.0-linux-amd64.zip",
                                                 static_cast<long long>(zip.size()), sha256(zip)));
    fs::copy_file(target_, stage_ + "/installer");
    fs::permissions(stage_ + "/installer", fs::perms(0700));
  }

  // Runs the old program briefly and the installer for it; the installer's exit status and its
  // output (standard error included). The program is started again with `-report <report>`.
  std::optional<int> install(const std::string& report) {
    testing::ChildProcess old({target_, "-demo", "-duration", "1s"});
    if (!old.ok()) return std::nullopt;
    // Its output goes to a file: the programs it starts inherit it and outlive any pipe.
    const std::string log = dir_ + "/installer.log";
    testing::ChildProcess installer({"sh", "-c", "exec \"$0\" \"$@\" >'" + log + "' 2>&1",
                                     stage_ + "/installer", "--korvex-update-helper",
                                     std::to_string(old.pid()), "korvex", "v1.1.0", "-demo",
                                     "-duration", "4s", "-report", report});
    if (old.Wait(30s) != 0) return std::nullopt;
    auto status = installer.Wait(60s);
    output_ = testing::ReadFile(log);
    return status;
  }

  testing::TempDir tmp_;
  std::string dir_ = tmp_.path().string();
  std::string target_ = dir_ + "/korvex";
  std::string stage_;
  std::string output_;
};

TEST_F(UpdateProgramTest, ReleaseIdentityCarriesTheBuildKey) {
  testing::ChildProcess info({target_, "--release-info"});
  ASSERT_EQ(info.Wait(30s), 0);
  EXPECT_EQ(info.Output(), R"({"Version":"v1.0.0","PublicKey":")" +
                               testing::SigningKey(KORVEX_UPDATE_KEY).PublicBase64() + "\"}\n");
}

TEST_F(UpdateProgramTest, NewVersionReplacesTheOldAndClearsTheStagingFolder) {
  const std::string next = testing::ReadFile(KORVEX_NEW);
  stage(next);
  const std::string report = dir_ + "/new.json";
  ASSERT_EQ(install(report), 0) << output_;
  EXPECT_EQ(sha256(testing::ReadFile(target_)), sha256(next));
  EXPECT_EQ(fs::status(target_).permissions(), fs::perms(0755));
  // "committed" was written (the installer's success) and the new version removed the folder.
  EXPECT_TRUE(testing::WaitUntil([&] { return !fs::exists(stage_); }, 15s));
  EXPECT_TRUE(testing::WaitUntil([&] { return fs::exists(report); }, 20s));
  EXPECT_TRUE(fs::exists(dir_ + "/.korvex-update.lock"));
}

TEST_F(UpdateProgramTest, FailedUpdatesRestoreAndRestartTheOldProgram) {
  const std::string old = testing::ReadFile(target_);
  struct Case {
    const char* what;
    std::string program;
    bool tamper;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {"exits at once", "#!/bin/sh\nexit 3\n", false,
            "replacement exited during startup: exit status 3. The previous version was restored. "
            "The previous version was restarted."},
           {"tampered", testing::ReadFile(KORVEX_NEW), true,
            "verify staged update: staged package does not match the signed size or SHA-256. The "
            "previous version was restarted."}}) {
    stage(c.program);
    if (c.tamper) std::ofstream(stage_ + "/package.zip", std::ios::app) << "x";
    const std::string report = dir_ + "/restarted-" + std::to_string(::rand()) + ".json";
    EXPECT_EQ(install(report), 1) << c.what;
    EXPECT_NE(output_.find("Korvex update failed: " + c.message), std::string::npos)
        << c.what << ": " << output_;
    EXPECT_EQ(testing::ReadFile(target_), old) << c.what;
    EXPECT_EQ(fs::status(target_).permissions(), fs::perms(0755)) << c.what;
    EXPECT_TRUE(testing::WaitUntil([&] { return fs::exists(report); }, 20s))
        << c.what << ": the previous version did not run again";
    fs::remove_all(stage_);
  }
}

}  // namespace
}  // namespace korvex
