/*
 * Checks how release versions are parsed and ordered, which signing-key texts are accepted, and
 * how release asset names are built from the platform string. Table cases give each input and
 * whether it must parse; the other checks cover the error text, ordering by number, and the naming
 * helpers.
 */
#include "internal/update/release.h"

#include <gtest/gtest.h>

namespace korvex::update {
namespace {

TEST(ReleaseVersion, ParsesOnlyCanonicalVersionsThatFit) {
  struct Case {
    const char* text;
    bool valid;
  };
  // 9223372036854775807 is the largest signed 64-bit value, so that part fits; one more overflows
  // and must be rejected. Leading zeros, missing or extra parts, a missing "v", suffixes, signs
  // and empty parts are also refused.
  for (const Case& c : std::initializer_list<Case>{{"v0.0.0", true},
                                                  {"v1.10.0", true},
                                                  {"v9223372036854775807.0.1", true},
                                                  {"v9223372036854775808.0.1", false},
                                                  {"v1.99999999999999999999.0", false},
                                                  {"v01.2.3", false},
                                                  {"v1.2", false},
                                                  {"v1.2.3.4", false},
                                                  {"1.2.3", false},
                                                  {"v1.2.3-rc1", false},
                                                  {"v1.-2.3", false},
                                                  {"v1.+2.3", false},
                                                  {"v1..3", false},
                                                  {"", false}}) {
    EXPECT_EQ(ParseVersion(c.text).has_value(), c.valid) << c.text;
  }
  EXPECT_EQ(ParseVersion("v01.2.3").error().Text(), "invalid release version \"v01.2.3\"");
  // Parts compare as numbers, not as text: 10 > 9 even though "1.10.0" sorts before "1.9.3" as a
  // string.
  EXPECT_GT(*ParseVersion("v1.10.0"), *ParseVersion("v1.9.3"));
  EXPECT_GT(*ParseVersion("v2.0.0"), *ParseVersion("v1.99.99"));
}

// Each rejected text gives the same error, so the caller never learns which form check failed.
TEST(ReleaseKey, AcceptsExactlyThirtyTwoBytesOfCanonicalBase64) {
  const std::string valid = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";
  auto key = DecodePublicKey(valid);
  ASSERT_TRUE(key);
  EXPECT_EQ((*key)[0], 0xd7);
  // Re-encoding the decoded 32 bytes must give back the exact input text, which is what makes the
  // accepted form canonical.
  EXPECT_EQ(EncodeBase64(std::string(key->begin(), key->end())), valid);
  // The bad inputs are: empty, the valid key without its padding, a variant whose last encoded
  // character differs, one with a space inside, and two with the wrong decoded length.
  for (const std::string& bad : {std::string(), std::string("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo"),
                                std::string("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURp="),
                                std::string("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcH URo="),
                                std::string("AAAA"),
                                std::string("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=")}) {
    auto decoded = DecodePublicKey(bad);
    ASSERT_FALSE(decoded) << bad;
    EXPECT_EQ(decoded.error().Text(), "this build has no valid release signing public key");
  }
}

TEST(ReleaseNames, FollowTheBuildsPlatform) {
  const Release r{"v1.0.0", "", "http://h/r", "linux-amd64"};
  EXPECT_EQ(r.ManifestAsset(), "Korvex-linux-amd64.update.json");
  EXPECT_EQ(r.PackageAsset("v1.2.3"), "Korvex-v1.2.3-linux-amd64.zip");
  // The platform string keeps its dash in asset names but becomes "os/arch" for the manifest's
  // platform field.
  EXPECT_EQ(r.ManifestPlatform(), "linux/amd64");
}

}  // namespace
}  // namespace korvex::update
