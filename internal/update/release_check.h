// Looking for a newer release: reads the release feed (a static catalog or a paged list), picks
// the newest eligible release, and fetches and verifies its signed manifest. Every request stays
// on the feed's own scheme and host, and every read is bounded in size and time.
#pragma once

#include <optional>
#include <string>

#include "internal/download/download.h"
#include "internal/update/manifest.h"
#include "internal/update/release.h"
#include "tervik/base/context.h"
#include "tervik/base/error.h"

namespace korvex::update {

// Size limit of one feed page, in bytes.
inline constexpr std::int64_t MaxFeedPage = 4 * 1024 * 1024;

// A verified offer of a newer release.
struct Offer {
  Manifest manifest;
  std::string URL;          // where the package is downloaded
  SignedManifest envelope;  // as received, kept beside the package for the installer
};

// Reads one release feed with one key.
class Client {
 public:
  // Errors: "invalid release endpoint" (not http(s) with a host, or with user information, a
  // query or a fragment), "this build has no valid release signing public key".
  static tervik::Result<Client> New(const Release& release);

  // The newest release above `current` with both assets and a valid signed manifest; none when
  // `current` is the newest. Runs under a 30 s deadline. Errors: "update checks require a
  // versioned release build: ...", "release server returned HTTP N", "release metadata exceeds
  // the size limit", "unexpected release download redirect", "release asset is outside the
  // configured release origin", the manifest's errors, ctx.Err().
  tervik::Result<std::optional<Offer>> Check(const tervik::Context& ctx,
                                             const std::string& current) const;

  const Release& release() const { return release_; }
  const PublicKey& key() const { return key_; }

  // GETs `url` from the feed's origin with at most `maxBytes` body bytes, handing a 200 body to
  // `sink`. Errors: "release asset is outside the configured release origin" (another scheme or
  // host, or user information), "release server returned HTTP N", "unexpected release download
  // redirect", download::ErrTooLarge, the sink's error, ctx.Err().
  tervik::Result<download::Response> Get(const tervik::Context& ctx, const std::string& url,
                                         std::int64_t maxBytes, const download::Sink& sink,
                                         const download::Progress& progress = {}) const;

 private:
  Client(Release release, PublicKey key, std::string scheme, std::string host)
      : release_(std::move(release)), key_(key), scheme_(std::move(scheme)),
        host_(std::move(host)) {}
  tervik::Result<std::string> readMetadata(const tervik::Context& ctx, const std::string& url,
                                           std::int64_t limit) const;

  Release release_;
  PublicKey key_;
  std::string scheme_, host_;
};

}  // namespace korvex::update
