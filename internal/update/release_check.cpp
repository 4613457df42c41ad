/*
 * Checks a release feed for a newer build and verifies its signed manifest. Client::New accepts
 * only an http(s) feed address with a host and a valid key, and records the feed's scheme and
 * host. Check reads the feed as one catalog file or as numbered pages, keeps the highest eligible
 * version and then fetches that release's manifest for VerifyManifest. Every request, including
 * those made by outside callers of Get, goes through Get, which enforces the same origin, redirect
 * and status rules.
 */
#include "internal/update/release_check.h"

#include <curl/curl.h>
#include <strings.h>

#include <chrono>
#include <functional>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace korvex::update {

namespace {

using namespace std::chrono_literals;

// kCheckTime bounds a whole Check, covering every page and the manifest. kRequestTime bounds a
// single Get, which also serves longer downloads outside Check; inside Check the 30 s context ends
// first.
constexpr auto kCheckTime = 30s;
constexpr auto kRequestTime = 900s;
// Five requests in one chain at most: the first and four redirects.
constexpr int kMaxRedirects = 4;

struct urlParts {
  std::string scheme, host, path;
  bool user = false, query = false, fragment = false;
};

// Returns nullopt when curl cannot parse the text. A part that curl_url_get cannot return reads as
// absent, and it becomes an empty string or a false flag.
std::optional<urlParts> parseURL(const std::string& url) {
  struct deleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
  };
  std::unique_ptr<CURLU, deleter> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto part = [&](CURLUPart which) -> std::optional<std::string> {
    char* text = nullptr;
    if (curl_url_get(u.get(), which, &text, 0) != CURLUE_OK) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
  };
  urlParts p;
  p.scheme = part(CURLUPART_SCHEME).value_or("");
  p.host = part(CURLUPART_HOST).value_or("");
  p.path = part(CURLUPART_PATH).value_or("");
  // A password without a user name also counts as user information.
  p.user = part(CURLUPART_USER).has_value() || part(CURLUPART_PASSWORD).has_value();
  p.query = part(CURLUPART_QUERY).has_value();
  p.fragment = part(CURLUPART_FRAGMENT).has_value();
  return p;
}

// One feed entry as far as the check needs it. Missing or wrongly typed fields read as "" or
// false, so an entry without a tag fails ParseVersion and is skipped.
struct feedRelease {
  std::string tag;
  bool draft = false, prerelease = false;
  std::vector<std::pair<std::string, std::string>> assets;  // name, address

  // Returns the first asset with this name, or "" when there is none.
  std::string asset(const std::string& name) const {
    for (const auto& [n, url] : assets) {
      if (n == name) return url;
    }
    return "";
  }
};

std::string stringOf(const nlohmann::json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

bool boolOf(const nlohmann::json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

tervik::Result<std::vector<feedRelease>> releasesOf(const nlohmann::json& j) {
  if (!j.is_array()) {
    return tervik::Fail(tervik::Error::New("invalid release metadata: the feed is not a list"));
  }
  std::vector<feedRelease> out;
  for (const auto& r : j) {
    // Entries that are not objects are dropped, so a page holding only such entries counts as
    // empty and ends paging.
    if (!r.is_object()) continue;
    feedRelease rel{stringOf(r, "tag_name"), boolOf(r, "draft"), boolOf(r, "prerelease"), {}};
    if (const auto assets = r.find("assets"); assets != r.end() && assets->is_array()) {
      for (const auto& a : *assets) {
        if (a.is_object()) rel.assets.emplace_back(stringOf(a, "name"), stringOf(a, "browser_download_url"));
      }
    }
    out.push_back(std::move(rel));
  }
  return out;
}

}  // namespace

tervik::Result<Client> Client::New(const Release& release) {
  const auto url = parseURL(release.FeedURL);
  if (!url || (url->scheme != "http" && url->scheme != "https") || url->host.empty() ||
      url->user || url->query || url->fragment) {
    return tervik::Fail(tervik::Error::New("invalid release endpoint"));
  }
  auto key = DecodePublicKey(release.PublicKey);
  // An invalid key also blocks Client creation, so no Client exists without a usable key.
  if (!key) return tervik::Fail(key.error());
  return Client(release, *key, url->scheme, url->host);
}

tervik::Result<download::Response> Client::Get(const tervik::Context& ctx, const std::string& url,
                                               std::int64_t maxBytes, const download::Sink& sink,
                                               const download::Progress& progress) const {
  const auto parts = parseURL(url);
  // The scheme must match exactly, while the host is compared without regard to case. A URL that
  // curl cannot parse counts as outside the origin.
  if (!parts || parts->user || parts->scheme != scheme_ ||
      strcasecmp(parts->host.c_str(), host_.c_str()) != 0) {
    return tervik::Fail(tervik::Error::New("release asset is outside the configured release origin"));
  }
  download::Options options;
  options.MaxBytes = maxBytes;
  options.Timeout = kRequestTime;
  // Redirects may neither change host nor change scheme, and at most four are followed. Both kinds
  // of refusal are reported under one message.
  options.FollowOtherHosts = false;
  options.KeepScheme = true;
  options.MaxRedirects = kMaxRedirects;
  auto response = download::Get(ctx, url, options, sink, progress);
  if (!response) {
    if (tervik::Is(response.error(), download::ErrRedirectRefused) ||
        tervik::Is(response.error(), download::ErrTooManyRedirects)) {
      return tervik::Fail(tervik::Error::New("unexpected release download redirect"));
    }
    return response;
  }
  // Any status other than 200, including other 2xx codes, is an error; the body handed to the sink
  // is then not used by the caller.
  if (response->Status != 200) {
    return tervik::Fail(tervik::Errorf("release server returned HTTP {}", response->Status));
  }
  return response;
}

tervik::Result<std::string> Client::readMetadata(const tervik::Context& ctx,
                                                 const std::string& url,
                                                 std::int64_t limit) const {
  std::string body;
  // The sink appends each piece; Get's byte limit keeps the body from growing past `limit`.
  auto response = Get(ctx, url, limit, [&](std::span<const std::uint8_t> piece) {
    body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return tervik::Error();
  });
  if (!response) {
    // Only a size overrun gets this metadata-specific message; other download errors pass through.
    if (tervik::Is(response.error(), download::ErrTooLarge)) {
      return tervik::Fail(tervik::Error::New("release metadata exceeds the size limit"));
    }
    return tervik::Fail(response.error());
  }
  return body;
}

tervik::Result<std::optional<Offer>> Client::Check(const tervik::Context& parent,
                                                   const std::string& current) const {
  // The current version is both the floor and the first "best". Because a release must be strictly
  // higher, an equal tag is never offered.
  auto best = ParseVersion(current);
  if (!best) {
    return tervik::Fail(tervik::Error::Wrapping(
        "update checks require a versioned release build: " + best.error().Text(), best.error()));
  }
  auto [ctx, cancel] = tervik::WithTimeout(parent, kCheckTime);
  struct endOnReturn {
    tervik::CancelFunc end;
    ~endOnReturn() { end(); }
  } endCheck{cancel};
  // This cannot be nullopt, because New already parsed the same FeedURL.
  const bool catalog = parseURL(release_.FeedURL)->path.ends_with(".json");
  const std::string manifestName = release_.ManifestAsset();

  std::optional<feedRelease> newest;
  for (int page = 1;; ++page) {
    const std::string url =
        catalog ? release_.FeedURL : fmt::format("{}?page={}&limit=50", release_.FeedURL, page);
    auto body = readMetadata(ctx, url, MaxFeedPage);
    if (!body) return tervik::Fail(body.error());
    auto json = ParseMetadata(*body);
    if (!json) return tervik::Fail(json.error());
    auto releases = releasesOf(*json);
    if (!releases) return tervik::Fail(releases.error());
    for (const feedRelease& r : *releases) {
      auto version = ParseVersion(r.tag);
      // Drafts, prereleases and tags that do not parse are skipped. Versions compare numerically,
      // so v1.10.0 ranks above v1.9.3.
      if (!version || r.draft || r.prerelease || !(*version > *best)) continue;
      // A release is eligible only if it lists both its manifest and its package asset.
      if (r.asset(manifestName).empty() || r.asset(release_.PackageAsset(r.tag)).empty()) continue;
      best = *version;
      newest = r;
    }
    // A paged feed stops at the first page with no usable entries. Because `newest` persists
    // across pages, the highest version on any page wins.
    if (catalog || releases->empty()) break;
  }
  if (!newest) return std::optional<Offer>();

  auto text = readMetadata(ctx, newest->asset(manifestName), MaxManifestSize);
  if (!text) return tervik::Fail(text.error());
  auto envelope = ParseSignedManifest(*text);
  if (!envelope) return tervik::Fail(envelope.error());
  // The signature and contents are checked against this build's key and the chosen tag.
  auto manifest = VerifyManifest(key_, *envelope, release_, newest->tag);
  if (!manifest) return tervik::Fail(manifest.error());
  // The package address is looked up by the name that the verified manifest gives.
  return std::optional<Offer>(Offer{*manifest, newest->asset(manifest->Package), *envelope});
}

}  // namespace korvex::update
