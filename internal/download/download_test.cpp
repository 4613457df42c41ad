#include "internal/download/download.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/http_server.h"
#include "tests/support/temp_dir.h"

namespace korvex::download {
namespace {

using korvex::testing::HttpServer;
using korvex::testing::TempDir;

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    body_.resize(300'000);
    for (std::size_t i = 0; i < body_.size(); ++i) body_[i] = static_cast<char>(i * 7 + i / 251);
    dir_.Write("archive.zip", body_);
    server_ = std::make_unique<HttpServer>(dir_.path());
    ASSERT_TRUE(server_->Ready());
  }

  // Downloads `path` into `got`.
  tervik::Result<Response> get(const std::string& path, const Options& options = {},
                               const tervik::Context& ctx = {}) {
    got.clear();
    progress.clear();
    return Get(
        ctx, path.find("://") == std::string::npos ? server_->URL(path) : path, options,
        [this](std::span<const std::uint8_t> b) {
          got.append(reinterpret_cast<const char*>(b.data()), b.size());
          return tervik::Error();
        },
        [this](std::int64_t current, std::int64_t total) {
          progress.push_back({current, total});
        });
  }

  std::string body_;
  TempDir dir_;
  std::unique_ptr<HttpServer> server_;
  std::string got;
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
};

TEST_F(DownloadTest, DeliversTheBodyWithProgressAndFollowsSameHostRedirects) {
  for (const char* path : {"/archive.zip", "/redirect/archive.zip"}) {
    auto r = get(path);
    ASSERT_TRUE(r) << r.error().Text();
    EXPECT_EQ(r->Status, 200);
    EXPECT_EQ(r->Bytes, std::int64_t(body_.size()));
    EXPECT_EQ(r->ContentLength, std::int64_t(body_.size()));
    EXPECT_TRUE(got == body_) << path;
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(r->Bytes, r->Bytes));
  }
}

TEST_F(DownloadTest, AnotherStatusComesBackWithoutItsBody) {
  auto r = get("/missing.zip");
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->Status, 404);
  EXPECT_EQ(r->Bytes, 0);
  EXPECT_TRUE(got.empty());
}

TEST_F(DownloadTest, SizeLimitHoldsForAnnouncedAndUnannouncedBodies) {
  const auto size = std::int64_t(body_.size());
  for (const char* path : {"/archive.zip", "/unsized/archive.zip"}) {
    auto exact = get(path, Options{.MaxBytes = size});
    ASSERT_TRUE(exact) << path << ": " << exact.error().Text();
    EXPECT_EQ(exact->Bytes, size);
    auto over = get(path, Options{.MaxBytes = size - 1});
    ASSERT_FALSE(over) << path;
    EXPECT_EQ(over.error(), ErrTooLarge) << over.error().Text();
    EXPECT_LE(std::int64_t(got.size()), size - 1);
  }
}

TEST_F(DownloadTest, RefusesOtherHostsOtherSchemesAndBadURLs) {
  auto other = get("/redirect-other/archive.zip");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), ErrRedirectRefused);
  auto allowed = get("/redirect-other/archive.zip", Options{.FollowOtherHosts = true});
  ASSERT_TRUE(allowed) << allowed.error().Text();
  EXPECT_TRUE(got == body_);
  for (const char* url :
       {"ftp://127.0.0.1/archive.zip", "file:///etc/passwd", "archive.zip", "http://"}) {
    auto r = get(url);
    ASSERT_FALSE(r) << url;
    EXPECT_EQ(r.error(), ErrInvalidURL) << url;
  }
}

TEST_F(DownloadTest, EndingTheContextOrTheTimeOutStopsAStalledTransfer) {
  auto [ctx, cancel] = tervik::WithTimeout({}, std::chrono::milliseconds(300));
  const auto start = std::chrono::steady_clock::now();
  auto r = get("/stall/archive.zip", {}, ctx);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), tervik::ErrDeadlineExceeded);
  EXPECT_EQ(got.size(), 1024u);

  auto timedOut = get("/stall/archive.zip", Options{.Timeout = std::chrono::milliseconds(300)});
  ASSERT_FALSE(timedOut);
  EXPECT_TRUE(timedOut.error().Text().starts_with("get " + server_->URL("/stall/archive.zip")))
      << timedOut.error().Text();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  cancel();
}

TEST_F(DownloadTest, ASinkErrorStopsTheDownload) {
  const tervik::Error full = tervik::Error::New("disk full");
  auto r = Get({}, server_->URL("/archive.zip"), {},
               [&](std::span<const std::uint8_t>) { return full; });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), full);
}

}  // namespace
}  // namespace korvex::download
