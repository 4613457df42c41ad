// The installer's refusals and operating-system steps, and the new version's confirmation. A
// whole installation with two real builds is in tests/korvex_update_program_test.cpp.
#include "internal/update/installer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "internal/update/program_files.h"
#include "internal/update/staging.h"
#include "internal/update/startup_confirmation.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"
#include "tests/support/wait_until.h"

namespace korvex::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The release these tests run as: version v1.0.0 on linux-amd64, so a replacement version must be
// newer than v1.0.0, as the v1.0.0 and v0.9.9 cases show.
const Release kRelease{"v1.0.0", "", "", "linux-amd64"};

// Each case expects RunInstaller to fail with exactly the given text, and none of them may touch a
// file, because every refusal comes from checking the arguments or the installer's own location.
TEST(Installer, RefusesBadArgumentsBeforeTouchingAnything) {
  // The test's own process id is refused in the same way as 0, a signed or suffixed number, and
  // anything past the 32-bit signed range, which starts at 2147483648.
  const std::string own = std::to_string(::getpid());
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Fewer than three arguments is refused outright. The id must be plain decimal digits, and the
  // name must be bare, with no separator of either platform, no drive prefix and not "..". The
  // version must be newer and must fit its numbers, and arguments that pass all of these checks
  // still fail on location.
  for (const Case& c : std::vector<Case>{
           {{}, "invalid installer arguments"},
           {{"12", "korvex"}, "invalid installer arguments"},
           {{"0", "korvex", "v1.1.0"}, "invalid Korvex process identifier"},
           {{"2147483648", "korvex", "v1.1.0"}, "invalid Korvex process identifier"},
           {{"99999999999999999999", "korvex", "v1.1.0"}, "invalid Korvex process identifier"},
           {{"-5", "korvex", "v1.1.0"}, "invalid Korvex process identifier"},
           {{"+5", "korvex", "v1.1.0"}, "invalid Korvex process identifier"},
           {{"12a", "korvex", "v1.1.0"}, "invalid Korvex process identifier"},
           {{own, "korvex", "v1.1.0"}, "invalid Korvex process identifier"},
           {{"1", "../korvex", "v1.1.0"}, "invalid Korvex executable name"},
           {{"1", "bin\\korvex", "v1.1.0"}, "invalid Korvex executable name"},
           {{"1", "c:korvex", "v1.1.0"}, "invalid Korvex executable name"},
           {{"1", "..", "v1.1.0"}, "invalid Korvex executable name"},
           {{"1", "korvex", "v1.0.0"}, "invalid replacement version \"v1.0.0\""},
           {{"1", "korvex", "v0.9.9"}, "invalid replacement version \"v0.9.9\""},
           {{"1", "korvex", "v99999999999999999999.0.0"},
            "invalid replacement version \"v99999999999999999999.0.0\""},
           // This test program does not sit in a staging folder.
           {{"1", "korvex", "v1.1.0", "-demo"}, "invalid installer location"}}) {
    tervik::Error err = RunInstaller(c.args, kRelease);
    // Printing the arguments shows which case failed, because every case runs inside this one
    // test.
    EXPECT_EQ(err ? err.Text() : "", c.error) << ::testing::PrintToString(c.args);
  }
  // Arguments that are otherwise valid are still refused when the running release's own version is
  // "dev".
  Release development = kRelease;
  development.Version = "dev";
  tervik::Error err = RunInstaller({"1", "korvex", "v1.1.0"}, development);
  EXPECT_EQ(err ? err.Text() : "", "invalid release version \"dev\"");
}

// A second Acquire on the same folder fails while the first holder lives. The lock can be taken
// again once that holder is destroyed, and the lock file stays on disk afterwards.
TEST(InstallationLock, OneHolderAtATimeAndTheFileStays) {
  testing::TempDir dir;
  auto first = InstallationLock::Acquire(dir.path());
  ASSERT_TRUE(first) << first.error().Text();
  auto second = InstallationLock::Acquire(dir.path());
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().Text().starts_with("acquire installation lock: "));
  { auto released = std::move(*first); }
  EXPECT_TRUE(InstallationLock::Acquire(dir.path()));
  EXPECT_TRUE(fs::exists(dir.path() / ".korvex-update.lock"));
}

// CopyProgram must overwrite a longer existing file with no leftover tail and keep the 0751 mode.
// ReplaceProgram moves "next" over the target, so the name "next" is gone afterwards.
TEST(ProgramFiles, CopyKeepsTheModeAndReplaceIsOneStep) {
  testing::TempDir dir;
  const fs::path from = dir.path() / "korvex", to = dir.path() / "copy";
  std::ofstream(from) << "program";
  fs::permissions(from, fs::perms(0751));
  std::ofstream(to) << "an older and longer file";
  ASSERT_FALSE(CopyProgram(from, to));
  EXPECT_EQ(testing::ReadFile(to), "program");
  EXPECT_EQ(fs::status(to).permissions(), fs::perms(0751));

  std::ofstream(dir.path() / "next") << "next";
  ASSERT_FALSE(ReplaceProgram(dir.path() / "next", from));
  EXPECT_EQ(testing::ReadFile(from), "next");
  EXPECT_FALSE(fs::exists(dir.path() / "next"));

  // A detached program runs on after its starter and gets the extra environment.
  const fs::path out = dir.path() / "detached";
  // `sh -c` takes the next argument as $0, so the output path here is $0 and KORVEX_X comes from
  // the extra environment.
  ASSERT_FALSE(StartDetached("/bin/sh", {"-c", "echo \"$KORVEX_X\" > \"$0\"", out.string()},
                             {"KORVEX_X=passed"}));
  // The detached shell runs on its own schedule, so the test polls until the file appears instead
  // of reading it once.
  EXPECT_TRUE(testing::WaitUntil([&] { return testing::ReadFile(out) == "passed\n"; }));

  // A missing executable is reported by StartDetached itself, with the operating system's error
  // text at the end.
  tervik::Error err = StartDetached((dir.path() / "missing").string(), {});
  EXPECT_TRUE(err && err.Text().ends_with("no such file or directory")) << (err ? err.Text() : "");
}

// The quick child has exited but is not yet reaped when WaitForExit first runs, and that counts as
// closed. After waitpid the process is gone entirely, which also returns without error.
TEST(ProgramFiles, WaitForExitFollowsTheProcessNotItsNumber) {
  auto quick = StartChild("/bin/sleep", {"0.2"});
  ASSERT_TRUE(quick);
  EXPECT_FALSE(WaitForExit(*quick, 10s));
  ::waitpid(*quick, nullptr, 0);
  EXPECT_FALSE(WaitForExit(*quick, 1s));  // gone: nothing to wait for

  auto slow = StartChild("/bin/sleep", {"30"});
  ASSERT_TRUE(slow);
  tervik::Error err = WaitForExit(*slow, 1s);
  // The timeout is printed in whole seconds, so 1s reads "within 1 seconds".
  EXPECT_EQ(err ? err.Text() : "", "Korvex did not close within 1 seconds");
  ::kill(*slow, SIGKILL);
  ::waitpid(*slow, nullptr, 0);
}

// Creates a real staging folder beside the test executable from a mkdtemp template, and removes it
// with RemoveStage after each test.
class ConfirmStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto exe = OwnExecutable();
    ASSERT_TRUE(exe);
    exe_ = *exe;
    // The folder has to sit next to the running executable, because the handshake test below shows
    // that a folder of the same shape elsewhere is ignored.
    stage_ = (fs::path(exe_).parent_path() / ".korvex-update-XXXXXX").string();
    ASSERT_NE(::mkdtemp(stage_.data()), nullptr);
  }
  void TearDown() override { RemoveStage(stage_); }

  std::string exe_, stage_;
  const ConfirmationTimes quick_{10, 20ms};
};

TEST_F(ConfirmStartupTest, RemovesTheStagingFolderOnlyAfterCommitted) {
  {
    // The handshake is "version|stage". An accepted handshake writes "ready" before ConfirmStartup
    // returns, and the jthread joins when it leaves this scope; without "committed" the folder
    // must survive.
    std::jthread waiting = ConfirmStartup("v1.0.0|" + stage_, kRelease, quick_);
    ASSERT_TRUE(waiting.joinable());
    EXPECT_TRUE(fs::exists(stage_ + "/ready"));
  }
  EXPECT_TRUE(fs::exists(stage_)) << "removed without the installer's commit";

  // With "committed" present, the second run removes the stage, and join() waits for that removal
  // before the check.
  std::ofstream(stage_ + "/committed");
  std::jthread(ConfirmStartup("v1.0.0|" + stage_, kRelease, quick_)).join();
  EXPECT_FALSE(fs::exists(stage_));
}

TEST_F(ConfirmStartupTest, IgnoresHandshakesThatAreNotForThisProgram) {
  testing::TempDir elsewhere;
  const fs::path foreign = elsewhere.path() / ".korvex-update-x";
  fs::create_directory(foreign);
  const fs::path link = fs::path(exe_).parent_path() / ".korvex-update-link";
  // A link left over from an earlier run would make create_directory_symlink throw, so it is
  // removed first.
  fs::remove(link);
  fs::create_directory_symlink(stage_, link);
  // These handshakes are refused: a wrong version, no version prefix, a folder outside the
  // executable's directory, a symlink to the real stage, a trailing slash, and a name that is not
  // a staging folder. Each one must return a thread that is not joinable and write no "ready".
  for (const std::string& handshake :
       {"v1.0.1|" + stage_, stage_, "v1.0.0|" + foreign.string(), "v1.0.0|" + link.string(),
        "v1.0.0|" + stage_ + "/", "v1.0.0|" + (fs::path(exe_).parent_path() / "x").string()}) {
    std::jthread task = ConfirmStartup(handshake, kRelease, quick_);
    EXPECT_FALSE(task.joinable()) << handshake;
  }
  fs::remove(link);
  EXPECT_FALSE(fs::exists(stage_ + "/ready"));
  EXPECT_FALSE(fs::exists(foreign / "ready"));
}

}  // namespace
}  // namespace korvex::update
