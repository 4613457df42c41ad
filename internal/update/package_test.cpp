/*
 * Tests how an update package is unpacked and checked, using ZIP archives built in a temporary
 * folder. ExtractProgram must copy out the one executable entry and refuse every other layout.
 * VerifyArchive must accept a staged archive only when both its byte count and its SHA-256 match
 * the manifest. The fixture builds each archive, extracts it into one fixed output file and reads
 * that file back, so each test sees exactly what was written.
 */
#include "internal/update/package.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/release_signing.h"
#include "tests/support/temp_dir.h"
#include "tervik/crypto/sha256.h"

namespace korvex::update {
namespace {

class PackageTest : public ::testing::Test {
 protected:
  // Extracts the ZIP made of `entries`; the error, and the bytes copied out.
  tervik::Error extract(const std::vector<testing::ZipEntry>& entries, std::string& out) {
    // Each call gets its own archive name (p0.zip, p1.zip, ...), so the loop below never
    // overwrites an earlier archive. The output file is truncated on every call, so `out` holds
    // only this call's writes.
    const auto zip = dir_.path() / ("p" + std::to_string(n_++) + ".zip");
    EXPECT_TRUE(testing::MakeZip(zip, entries));
    const int in = ::open(zip.c_str(), O_RDONLY | O_CLOEXEC);
    const auto dest = dir_.path() / "out";
    const int fd = ::open(dest.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    tervik::Error err = ExtractProgram(tervik::Context::Background(), in, fd);
    ::close(in);
    ::close(fd);
    out = testing::ReadFile(dest);
    return err;
  }
  testing::TempDir dir_;
  int n_ = 0;
};

TEST_F(PackageTest, ExtractsTheOneProgram) {
  std::string out;
  const std::string program = "\x7f" "ELF program bytes " + std::string(200000, 'x');
  ASSERT_FALSE(extract({{"korvex", program}}, out));
  EXPECT_EQ(out, program);
}

TEST_F(PackageTest, RefusesAnythingButOneRegularFileNamedKorvex) {
  struct Case {
    const char* what;
    std::vector<testing::ZipEntry> entries;
  };
  for (const Case& c : std::vector<Case>{
           {"second entry", {{"korvex", "a"}, {"README", "b"}}},
           {"parent step", {{"../korvex", "a"}}},
           {"folder part", {{"bin/korvex", "a"}}},
           {"other name", {{"korvex.exe", "a"}}},
           {"link", {{"korvex", "/bin/sh", true}}},
           {"folder", {{"korvex/", ""}}},
           {"empty file", {{"korvex", ""}}},
           {"no entry", {}}}) {
    std::string out;
    tervik::Error err = extract(c.entries, out);
    // Every refused layout, from a second entry to an empty archive or a zero-length entry, must
    // give this same message, and none may leave bytes in the output file.
    EXPECT_EQ(err ? err.Text() : "", "portable update must contain only korvex") << c.what;
    EXPECT_EQ(out, "") << c.what;
  }
  std::string out;
  const auto junk = dir_.path() / "junk.zip";
  std::ofstream(junk) << "not a zip at all";
  const int fd = ::open(junk.c_str(), O_RDONLY | O_CLOEXEC);
  // The output descriptor is -1, so the test expects the junk file to be refused as an invalid
  // package before any output is needed.
  tervik::Error err = ExtractProgram(tervik::Context::Background(), fd, -1);
  ::close(fd);
  EXPECT_TRUE(err && err.Text().starts_with("invalid update package: ")) << (err ? err.Text() : "");
}

TEST_F(PackageTest, ArchiveMustMatchTheSignedSizeAndDigest) {
  const auto path = dir_.path() / "package.zip";
  std::ofstream(path, std::ios::binary) << "package bytes";
  tervik::SHA256 sha;
  const std::string bytes = "package bytes";
  sha.Add({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  Manifest m{"v1.2.0", "linux/amd64", "p.zip", static_cast<std::int64_t>(bytes.size()), sha.Hex()};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_FALSE(VerifyArchive(fd, m));
  Manifest shorter = m, longer = m, otherDigest = m;
  shorter.Size -= 1;
  longer.Size += 1;
  // Flipping the first hex character between 'a' and 'b' always gives a digest that differs from
  // the real one.
  otherDigest.SHA256[0] = m.SHA256[0] == 'a' ? 'b' : 'a';
  // One byte short, one byte over and a different digest must each fail with the same combined
  // size-or-digest message.
  for (const Manifest& bad : {shorter, longer, otherDigest}) {
    tervik::Error err = VerifyArchive(fd, bad);
    EXPECT_EQ(err ? err.Text() : "", "staged package does not match the signed size or SHA-256");
  }
  ::close(fd);
}

}  // namespace
}  // namespace korvex::update
