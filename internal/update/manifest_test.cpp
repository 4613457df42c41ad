/*
 * Exercises the manifest checks with a real signing key created in a temporary folder. A payload
 * signed by that key that names v1.2.0's linux/amd64 package verifies. Other keys, altered bytes,
 * mismatched fields and malformed envelopes each fail with their specific error.
 */
#include "internal/update/manifest.h"

#include <gtest/gtest.h>

#include "tests/support/release_signing.h"
#include "tests/support/temp_dir.h"

namespace korvex::update {
namespace {

const Release kRelease{"v1.0.0", "", "http://127.0.0.1/feed.json", "linux-amd64"};
const std::string kDigest(64, 'a');

class ManifestTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  // Members initialise in declaration order, so dir_ exists before the key is made in it, and key_
  // comes from signer_.
  testing::SigningKey signer_{dir_.path(), "release"};
  PublicKey key_ = *DecodePublicKey(signer_.PublicBase64());

  // The envelope is signed by `by` but always checked against key_, so passing a different signer
  // tests the key check.
  tervik::Result<Manifest> verify(const std::string& payload, const testing::SigningKey& by) {
    auto envelope = ParseSignedManifest(by.Envelope(payload));
    if (!envelope) return tervik::Fail(envelope.error());
    return VerifyManifest(key_, *envelope, kRelease, "v1.2.0");
  }
};

TEST_F(ManifestTest, SignatureByTheBuildKeyOverTheExactPayload) {
  const std::string payload = testing::ManifestPayload(
      "v1.2.0", "linux/amd64", "Korvex-v1.2.0-linux-amd64.zip", 1234, kDigest);
  auto m = verify(payload, signer_);
  ASSERT_TRUE(m) << m.error().Text();
  EXPECT_EQ(m->Size, 1234);
  EXPECT_EQ(m->SHA256, kDigest);

  testing::SigningKey other(dir_.path(), "other");
  EXPECT_EQ(verify(payload, other).error().Text(), "release manifest signature is invalid");

  // One changed payload byte under the original signature.
  auto envelope = *ParseSignedManifest(signer_.Envelope(payload));
  // Turns the size 1234 into 2234 while keeping the original signature.
  envelope.Payload[payload.find("1234")] = '2';
  EXPECT_EQ(VerifyManifest(key_, envelope, kRelease, "v1.2.0").error().Text(),
            "release manifest signature is invalid");

  // The envelope survives being stored and read again.
  auto again = ParseSignedManifest(EnvelopeJSON(*ParseSignedManifest(signer_.Envelope(payload))));
  ASSERT_TRUE(again);
  EXPECT_TRUE(VerifyManifest(key_, *again, kRelease, "v1.2.0"));
}

TEST_F(ManifestTest, SignedPayloadMustNameTheSelectedPackage) {
  const std::string pkg = "Korvex-v1.2.0-linux-amd64.zip";
  // These payloads carry, in order: a wrong version, a wrong platform, a wrong package name, size
  // 0, one byte over 256 MiB, a 63-digit digest, a non-hex digest, and a size at the largest
  // unsigned 64-bit value.
  for (const std::string& payload :
       {testing::ManifestPayload("v1.3.0", "linux/amd64", pkg, 10, kDigest),
        testing::ManifestPayload("v1.2.0", "windows/amd64", pkg, 10, kDigest),
        testing::ManifestPayload("v1.2.0", "linux/amd64", "Korvex-v1.3.0-linux-amd64.zip", 10, kDigest),
        testing::ManifestPayload("v1.2.0", "linux/amd64", pkg, 0, kDigest),
        testing::ManifestPayload("v1.2.0", "linux/amd64", pkg, 268435457, kDigest),
        testing::ManifestPayload("v1.2.0", "linux/amd64", pkg, 10, kDigest.substr(1)),
        testing::ManifestPayload("v1.2.0", "linux/amd64", pkg, 10, std::string(64, 'g')),
        std::string(R"({"version":"v1.2.0","platform":"linux/amd64","package":")") + pkg +
            R"(","size":18446744073709551615,"sha256":")" + kDigest + R"("})"}) {
    auto m = verify(payload, signer_);
    ASSERT_FALSE(m) << payload;
    EXPECT_EQ(m.error().Text(), "signed release manifest does not match the selected package")
        << payload;
  }
  // A correctly signed payload that is not JSON passes the signature check and then fails at
  // parsing.
  EXPECT_EQ(verify("not json", signer_).error().Text(), "invalid release metadata: malformed JSON");
}

TEST(ReleaseMetadata, RefusesDeepNestingAndMalformedEnvelopes) {
  // 100000 levels are refused by the depth scan before the parser recurses.
  EXPECT_FALSE(ParseMetadata(std::string(100000, '[') + std::string(100000, ']')));
  // Only four real levels exist, because the brackets inside the string do not count.
  EXPECT_TRUE(ParseMetadata(R"([{"assets":[{"name":"[[[[[[[[[[[["}]}])"));
  // These are invalid base64, a non-string payload, a non-object envelope and truncated JSON.
  for (const char* text : {R"({"payload":"!!!!","signature":""})", R"({"payload":5})", "[]", "{"}) {
    EXPECT_FALSE(ParseSignedManifest(text)) << text;
  }
}

}  // namespace
}  // namespace korvex::update
