// The About dialog offscreen against a local release feed: checking, downloading with progress
// (with and without a announced length), cancelling, and the refusals of "Install and Restart".
#include "internal/ui/dialogs/about_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "tests/support/http_server.h"
#include "tests/support/release_signing.h"
#include "tests/support/temp_dir.h"
#include "tervik/crypto/sha256.h"

namespace korvex::ui {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary folder: "www" is served by a local HTTP server, and "app"
// stands in for the program's folder. A signing key's public half goes into the release
// description. blockers_ is read by the dialog each time install is pressed, so a test can change
// it between clicks on the same dialog.
class AboutDialogTest : public ::testing::Test {
 protected:
  // A QApplication must exist before any widget, and only one per process, so it is a
  // function-local static shared by the whole suite. The offscreen platform is set before it is
  // built so no display is needed. argc and argv are static so they stay valid for as long as the
  // application lives.
  static void SetUpTestSuite() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "about_dialog_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
  }

  void SetUp() override {
    fs::create_directories(www_);
    fs::create_directories(appDir_);
    ASSERT_TRUE(server_.Ready());
    // The running version is v1.0.0, so the v1.1.0 that publish() puts in the feed is newer and is
    // offered.
    release_ = {"v1.0.0", signer_.PublicBase64(), server_.URL("/feed.json"), "linux-amd64"};
  }

  // Publishes v1.1.0 with its package served through `route` and makes it the feed.
  void publish(const std::string& route = "") {
    const std::string package = release_.PackageAsset("v1.1.0");
    // Bytes that do not compress, so the package is as large as the program.
    std::mt19937 random(7);
    // The fixed seed gives the same bytes, and so the same size and hash, on every run. At 400000
    // bytes the download is large enough to be caught part-way through.
    std::string program(400000, '\0');
    for (char& c : program) c = static_cast<char>(random());
    ASSERT_TRUE(testing::MakeZip(www_ / package, {{"korvex", program}}));
    const std::string zip = testing::ReadFile(www_ / package);
    // The signed manifest carries the zip's exact size and SHA-256 hex, which the download is
    // verified against.
    tervik::SHA256 sha;
    sha.Add({reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()});
    std::ofstream(www_ / release_.ManifestAsset()) << signer_.Envelope(testing::ManifestPayload(
        "v1.1.0", "linux/amd64", package, static_cast<long long>(zip.size()), sha.Hex()));
    // Only the package URL takes the `route` prefix, so the manifest downloads normally while the
    // package can go through another route.
    std::ofstream(www_ / "feed.json")
        << R"([{"tag_name":"v1.1.0","assets":[{"name":")" << release_.ManifestAsset()
        << R"(","browser_download_url":")" << server_.URL("/" + release_.ManifestAsset())
        << R"("},{"name":")" << package << R"(","browser_download_url":")"
        << server_.URL(route + "/" + package) << R"("}]}])";
    // Kept so the expected progress texts can name the real total.
    packageSize_ = zip.size();
  }

  std::unique_ptr<AboutDialog> open() {
    // The executable path lies inside appDir_, so the staging folder is created there and stages()
    // can see it. The blockers callback returns whatever blockers_ holds at the moment of the
    // click.
    auto d = std::make_unique<AboutDialog>(nullptr, 1.0, release_, (appDir_ / "korvex").string(),
                                           [this] { return blockers_; });
    d->show();
    return d;
  }

  // Waits (the dialog's timer running) until the status satisfies `done`; false after 20 s.
  static bool waitStatus(AboutDialog& d, const std::function<bool(const std::string&)>& done) {
    // 400 waits of 50 ms make the 20 s. qWait runs the event loop, so the dialog's timer fires and
    // the model is polled between checks.
    for (int i = 0; i < 400; ++i) {
      if (done(d.statusLabel()->text().toStdString())) return true;
      QTest::qWait(50);
    }
    return false;
  }
  static std::function<bool(const std::string&)> is(const std::string& text) {
    return [text](const std::string& s) { return s == text; };
  }

  std::vector<std::string> stages() const {
    std::vector<std::string> out;
    // Nothing else writes into appDir_, so the number of entries is the number of staging folders.
    for (const auto& e : fs::directory_iterator(appDir_)) out.push_back(e.path().filename());
    return out;
  }

  testing::TempDir dir_;
  fs::path www_ = dir_.path() / "www";
  fs::path appDir_ = dir_.path() / "app";
  testing::HttpServer server_{www_};
  testing::SigningKey signer_{dir_.path(), "release"};
  update::Release release_;
  InstallBlockers blockers_;
  size_t packageSize_ = 0;
};

TEST_F(AboutDialogTest, BuildsThatCannotUpdateSaySo) {
  // "v1.0.0-dev" is not accepted as a release version, so the check stops before any network use.
  // Next, a valid version with no public key reaches the "switched off" refusal. Neither case
  // starts a task.
  release_.Version = "v1.0.0-dev";
  auto dev = open();
  dev->checkButton()->click();
  EXPECT_EQ(dev->statusLabel()->text(), "This development build does not check for release updates.");
  EXPECT_FALSE(dev->model().running());

  release_.Version = "v1.0.0";
  release_.PublicKey = "";
  auto keyless = open();
  keyless->checkButton()->click();
  EXPECT_TRUE(keyless->statusLabel()->text().startsWith("Self-update is switched off in this build"));
  EXPECT_FALSE(keyless->model().running());
}

TEST_F(AboutDialogTest, CheckDownloadAndRefusedInstall) {
  publish();
  auto d = open();
  d->checkButton()->click();
  ASSERT_TRUE(waitStatus(*d, is("v1.1.0 is available."))) << d->statusLabel()->text().toStdString();
  EXPECT_TRUE(d->actionButton()->isVisible());
  EXPECT_EQ(d->actionButton()->text(), "Update");

  d->actionButton()->click();
  ASSERT_TRUE(waitStatus(*d, is("Download verified. Ready to install v1.1.0.")))
      << d->statusLabel()->text().toStdString();
  EXPECT_EQ(d->actionButton()->text(), "Install and Restart");
  EXPECT_FALSE(d->progressBar()->isVisible());
  // The single entry is the verified download's staging folder.
  ASSERT_EQ(stages().size(), 1u);

  struct Case {
    InstallBlockers blockers;
    const char* status;
  };
  // Each case raises one blocker; install is refused with that blocker's message, nothing
  // restarts, and the staged download stays for a later attempt.
  for (const Case& c : std::vector<Case>{
           {{.ppkJob = true}, "Finish the PPK task before installing the update."},
           {{.recording = true}, "Stop recording and wait for it to finish before installing."},
           {{.import = true}, "Wait for the raw import to finish before installing."}}) {
    blockers_ = c.blockers;
    d->actionButton()->click();
    EXPECT_EQ(d->statusLabel()->text().toStdString(), c.status);
    EXPECT_FALSE(d->restart());
    EXPECT_EQ(stages().size(), 1u) << "the download is kept";
  }
  // Destroying the dialog destroys its model, whose destructor removes a stage that was never
  // handed to an installer.
  d.reset();
  EXPECT_TRUE(stages().empty()) << "a download not handed to an installer is removed";
}

TEST_F(AboutDialogTest, ProgressCancelAndCloseDuringDownload) {
  struct Case {
    std::string route;
    std::function<bool(const std::string&)> downloading;
    bool bar;
  };
  publish();
  // Both routes are expected to stop after 1024 bytes. With the zip's real size of about 400000
  // bytes, 1024 * 100 / total is 0, hence "0%". The unsized route announces no length, so the text
  // shows only a byte count and no bar is shown.
  const std::string total = std::to_string(packageSize_);
  for (const Case& c : std::vector<Case>{
           {"/stall", is("Downloading v1.1.0… 0% (1024 / " + total + " bytes)"), true},
           {"/stall-unsized", is("Downloading v1.1.0… 1024 bytes received"), false}}) {
    // Publishing again rewrites the feed so the package URL goes through this case's route.
    publish(c.route);
    auto d = open();
    d->checkButton()->click();
    ASSERT_TRUE(waitStatus(*d, is("v1.1.0 is available.")));
    d->actionButton()->click();
    ASSERT_TRUE(waitStatus(*d, c.downloading)) << d->statusLabel()->text().toStdString();
    EXPECT_EQ(d->progressBar()->isVisible(), c.bar) << c.route;
    EXPECT_TRUE(d->cancelButton()->isVisible());
    EXPECT_FALSE(d->checkButton()->isEnabled());
    EXPECT_EQ(stages().size(), 1u);

    d->cancelButton()->click();
    // Cancelling sets the status at once, without waiting for a poll, and the staging folder is
    // already gone when the click returns.
    EXPECT_EQ(d->statusLabel()->text(), "Download canceled.");
    EXPECT_EQ(d->actionButton()->text(), "Retry download");
    EXPECT_FALSE(d->cancelButton()->isVisible());
    EXPECT_TRUE(stages().empty()) << c.route;

    // Again, and the dialog closed in the middle.
    d->actionButton()->click();
    ASSERT_TRUE(waitStatus(*d, c.downloading));
    // reject() goes through done(), which cancels the running download before the dialog closes.
    d->reject();
    EXPECT_FALSE(d->model().running());
    EXPECT_TRUE(stages().empty()) << c.route;
  }
}

}  // namespace
}  // namespace korvex::ui
