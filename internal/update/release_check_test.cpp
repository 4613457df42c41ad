// The release check and the package download against a local HTTP server, with manifests signed
// by openssl and packages written by Python's zipfile.
#include "internal/update/release_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "internal/update/staging.h"
#include "tests/support/http_server.h"
#include "tests/support/release_signing.h"
#include "tests/support/temp_dir.h"
#include "tervik/crypto/sha256.h"

namespace korvex::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Lowercase hex SHA-256 of `bytes`, used to sign packages and to compare staged files with the
// manifest.
std::string sha256(const std::string& bytes) {
  tervik::SHA256 d;
  d.Add({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return d.Hex();
}

class ReleaseFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(www_);
    fs::create_directories(install_);
    ASSERT_TRUE(server_.Ready());
    // The build under test claims v1.0.0 and reads the catalog at /feed.json on the local server,
    // with the test signer's public key.
    release_ = {"v1.0.0", signer_.PublicBase64(), server_.URL("/feed.json"), "linux-amd64"};
  }

  // Publishes `version` (package and signed manifest under www/<version>/) and returns its feed
  // entry. `program` is the executable inside; the manifest signs `signedSize` bytes when given.
  std::string publish(const std::string& version, const std::string& program = "new program",
                      const std::string& extra = "", const testing::SigningKey* by = nullptr) {
    const fs::path dir = www_ / version;
    fs::create_directories(dir);
    const std::string package = release_.PackageAsset(version);
    // Each package holds a single "korvex" entry, the only layout extraction accepts.
    EXPECT_TRUE(testing::MakeZip(dir / package, {{"korvex", program}}));
    const std::string zip = testing::ReadFile(dir / package);
    // The manifest records the exact size and digest of the ZIP just written, signed by `by` or by
    // the default signer.
    std::ofstream(dir / release_.ManifestAsset())
        << (by ? *by : signer_)
               .Envelope(testing::ManifestPayload(version, "linux/amd64", package,
                                                  static_cast<long long>(zip.size()), sha256(zip)));
    // `extra` is spliced in before "assets", so a caller can add fields such as "draft":true,. The
    // manifest asset comes first in the list.
    return R"({"tag_name":")" + version + R"(",)" + extra + R"("assets":[{"name":")" +
           release_.ManifestAsset() + R"(","browser_download_url":")" +
           server_.URL("/" + version + "/" + release_.ManifestAsset()) + R"("},{"name":")" +
           package + R"(","browser_download_url":")" + server_.URL("/" + version + "/" + package) +
           R"("}]})";
  }

  void feed(const std::string& file, const std::vector<std::string>& entries) {
    std::string text = "[";
    // Joins the entries into one JSON array and overwrites the file, so each call replaces the
    // previous feed.
    for (size_t i = 0; i < entries.size(); ++i) text += (i ? "," : "") + entries[i];
    std::ofstream(www_ / file) << text << "]";
  }

  tervik::Result<std::optional<Offer>> check(const std::string& current = "v1.0.0") {
    // A new Client per call, so changes to release_ made by a test take effect.
    auto client = Client::New(release_);
    if (!client) return tervik::Fail(client.error());
    return client->Check(tervik::Context::Background(), current);
  }

  // Names of everything in the install folder, used to check that no staging folder is left
  // behind.
  std::vector<std::string> stages() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(install_)) out.push_back(e.path().filename());
    return out;
  }

  testing::TempDir dir_;
  fs::path www_ = dir_.path() / "www";
  fs::path install_ = dir_.path() / "install";
  testing::HttpServer server_{www_};
  // The signing key lives in the temporary folder under the name "release".
  testing::SigningKey signer_{dir_.path(), "release"};
  Release release_;
};

TEST_F(ReleaseFeedTest, CatalogOffersTheNewestEligibleRelease) {
  // Only v1.10.0 is eligible and highest. v2.0.0 is a draft, v3.0.0 a prerelease, v4.0.0 has no
  // assets, v01.2.3 has a leading zero and v0.9.0 is older. v1.10.0 beating v1.9.3 shows the
  // comparison is numeric.
  feed("feed.json", {publish("v1.9.3"), publish("v1.10.0"),
                     publish("v2.0.0", "x", R"("draft":true,)"),
                     publish("v3.0.0", "x", R"("prerelease":true,)"),
                     R"({"tag_name":"v4.0.0","assets":[]})", publish("v01.2.3"),
                     publish("v0.9.0")});
  auto offer = check();
  ASSERT_TRUE(offer) << offer.error().Text();
  ASSERT_TRUE(offer->has_value());
  EXPECT_EQ((*offer)->manifest.Version, "v1.10.0");
  EXPECT_EQ((*offer)->URL, server_.URL("/v1.10.0/Korvex-v1.10.0-linux-amd64.zip"));

  // A build already at the newest eligible version gets no offer, because the check wants a
  // strictly higher one.
  auto latest = check("v1.10.0");
  ASSERT_TRUE(latest);
  EXPECT_FALSE(latest->has_value());
}

TEST_F(ReleaseFeedTest, PagedFeedIsReadUntilAnEmptyPage) {
  feed("releases.1", {publish("v1.1.0")});
  feed("releases.2", {publish("v1.3.0"), publish("v1.2.0")});
  // A path without ".json" makes the check page through the feed. v1.3.0 is on page 2, so it is
  // found only if paging goes past page 1.
  release_.FeedURL = server_.URL("/paged/releases");
  auto offer = check();
  ASSERT_TRUE(offer) << offer.error().Text();
  ASSERT_TRUE(offer->has_value());
  EXPECT_EQ((*offer)->manifest.Version, "v1.3.0");
}

TEST_F(ReleaseFeedTest, CheckFailuresNameTheirCause) {
  testing::SigningKey other(dir_.path(), "other");
  const std::string foreign = publish("v1.1.0", "x", "", &other);
  const std::string offHost = publish("v1.2.0");
  std::string redirected = publish("v1.3.0");
  const std::string manifestPath = "/v1.3.0/" + release_.ManifestAsset();
  // Only the manifest URL is sent through /redirect-other; the package link stays direct.
  redirected.replace(redirected.find(manifestPath), manifestPath.size(),
                     "/redirect-other" + manifestPath);
  std::string otherHost = offHost;
  otherHost.replace(otherHost.find("127.0.0.1"), 9, "localhost");

  struct Case {
    std::vector<std::string> entries;
    std::string current, error;
  };
  for (const Case& c : std::vector<Case>{
           {{foreign}, "v1.0.0", "release manifest signature is invalid"},
           {{otherHost}, "v1.0.0", "release asset is outside the configured release origin"},
           {{redirected}, "v1.0.0", "unexpected release download redirect"},
           {{}, "dev", "update checks require a versioned release build: invalid release version \"dev\""}}) {
    // Each case rewrites feed.json, so only its own entries are seen.
    feed("feed.json", c.entries);
    auto offer = check(c.current);
    ASSERT_FALSE(offer) << c.error;
    EXPECT_EQ(offer.error().Text(), c.error);
  }

  release_.FeedURL = server_.URL("/missing.json");
  EXPECT_EQ(check().error().Text(), "release server returned HTTP 404");
  // One byte past the feed page limit, so the size limit, not the JSON parser, rejects it.
  std::ofstream(www_ / "huge.json") << std::string(MaxFeedPage + 1, ' ');
  release_.FeedURL = server_.URL("/huge.json");
  EXPECT_EQ(check().error().Text(), "release metadata exceeds the size limit");
}

TEST_F(ReleaseFeedTest, ClientNeedsAPlainEndpointAndAKey) {
  // The cases cover a non-http scheme, user information, a query, a fragment, a file address and
  // an empty string; all give the same error.
  for (const char* endpoint : {"ftp://127.0.0.1/feed.json", "http://user@127.0.0.1/feed.json",
                               "http://127.0.0.1/feed.json?x=1", "http://127.0.0.1/feed.json#f",
                               "file:///feed.json", ""}) {
    release_.FeedURL = endpoint;
    auto client = Client::New(release_);
    ASSERT_FALSE(client) << endpoint;
    EXPECT_EQ(client.error().Text(), "invalid release endpoint");
  }
  release_.FeedURL = server_.URL("/feed.json");
  // An empty key is refused even though the endpoint is valid.
  release_.PublicKey = "";
  EXPECT_EQ(Client::New(release_).error().Text(),
            "this build has no valid release signing public key");
}

class DownloadTest : public ReleaseFeedTest {
 protected:
  // The offer of a freshly published v1.1.0 whose package is served at `route` + its path.
  Offer offer(const std::string& route = "") {
    // Each call republishes v1.1.0 and rewrites the feed, so every offer carries a freshly signed
    // manifest.
    feed("feed.json", {publish("v1.1.0", program_)});
    auto o = check();
    EXPECT_TRUE(o && o->has_value());
    Offer out = **o;
    // Only the download address changes with `route`; the signed size and digest stay those of the
    // real package.
    out.URL = server_.URL(route + "/v1.1.0/" + release_.PackageAsset("v1.1.0"));
    return out;
  }
  tervik::Result<std::string> download(const Offer& o, const tervik::Context& ctx = {}) {
    return Download(ctx, *Client::New(release_), o, install_.string(),
                    [&](std::int64_t done, std::int64_t total) {
                      // The counters are atomic because the cancel test reads done_ from another
                      // thread.
                      done_ = done;
                      total_ = total;
                    });
  }
  std::string program_ = "\x7f" "ELF" + std::string(300000, 'k');
  std::atomic<std::int64_t> done_{0}, total_{0};
};

TEST_F(DownloadTest, StagesTheVerifiedPackageAndManifestPrivately) {
  // The plain route and /unsized must both stage correctly. The expected totals show the progress
  // callback gets the size on the plain route and -1 on /unsized.
  for (const std::string& route : std::vector<std::string>{"", "/unsized"}) {
    const Offer o = offer(route);
    auto stage = download(o);
    ASSERT_TRUE(stage) << route << ": " << stage.error().Text();
    EXPECT_EQ(fs::path(*stage).parent_path(), install_);
    EXPECT_TRUE(fs::path(*stage).filename().string().starts_with(".korvex-update-"));
    struct stat st;
    ASSERT_EQ(::lstat(stage->c_str(), &st), 0);
    // The staging folder must be private to its owner.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(sha256(testing::ReadFile(*stage + "/package.zip")), o.manifest.SHA256);
    auto kept = ParseSignedManifest(testing::ReadFile(*stage + "/" + release_.ManifestAsset()));
    ASSERT_TRUE(kept);
    // The manifest is kept exactly as received, beside the package.
    EXPECT_EQ(kept->Payload, o.envelope.Payload);
    EXPECT_EQ(done_, o.manifest.Size);
    EXPECT_EQ(total_, route.empty() ? o.manifest.Size : -1) << route;
    // Removed so that the next route starts with an empty install folder.
    RemoveStage(*stage);
  }
}

TEST_F(DownloadTest, FailuresLeaveNoStagingFolder) {
  // A package one byte longer than signed, one with another digest, and one behind a redirect to
  // another host.
  Offer longer = offer();
  // Lowering the signed size by one makes the real package one byte too long. The /unsized case
  // must catch this without a length announced in advance.
  longer.manifest.Size -= 1;
  Offer otherDigest = offer();
  // Any 64-character digest other than the package's makes the size-or-digest check fail.
  otherDigest.manifest.SHA256 = std::string(64, '0');
  const Offer redirected = offer("/redirect-other");
  Offer unsizedLonger = offer("/unsized");
  unsizedLonger.manifest.Size -= 1;
  struct Case {
    Offer offer;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {longer, "download exceeds the signed package size"},
           {unsizedLonger, "download exceeds the signed package size"},
           {otherDigest, "download does not match the signed package size or SHA-256"},
           {redirected, "unexpected release download redirect"}}) {
    auto stage = download(c.offer);
    ASSERT_FALSE(stage) << c.error;
    EXPECT_EQ(stage.error().Text(), c.error);
    // Every failure must remove its staging folder.
    EXPECT_TRUE(stages().empty()) << c.error;
  }
}

TEST_F(DownloadTest, CancelStopsMidDownloadAndCleansUp) {
  const Offer stalled = offer("/stall");
  auto [ctx, cancel] = tervik::WithCancel(tervik::Context::Background());
  std::jthread canceller([&, cancel = cancel] {
    // Waits up to 500 × 10 ms = 5 s for the first progress report, then cancels, so the cancel
    // lands mid-download on the stalling route.
    for (int i = 0; i < 500 && done_ == 0; ++i) std::this_thread::sleep_for(10ms);
    cancel();
  });
  auto stage = download(stalled, ctx);
  ASSERT_FALSE(stage);
  // Cancellation must surface as ErrCanceled itself, not as a wrapped message.
  EXPECT_EQ(stage.error(), tervik::ErrCanceled);
  EXPECT_GT(done_, 0);
  EXPECT_TRUE(stages().empty());
}

TEST_F(DownloadTest, ReadOnlyProgramFolderIsRefused) {
  // Root can write into a read-only folder, so the refusal cannot be tested as root.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  const Offer o = offer();
  fs::permissions(install_, fs::perms::owner_read | fs::perms::owner_exec);
  auto stage = download(o);
  // Write access is restored before any assertion, so an early ASSERT cannot keep the temporary
  // folder from being removed.
  fs::permissions(install_, fs::perms::owner_all);
  ASSERT_FALSE(stage);
  EXPECT_TRUE(stage.error().Text().starts_with("this installation cannot update itself"))
      << stage.error().Text();
}

}  // namespace
}  // namespace korvex::update
