/*
 * Checks and unpacks the update package through open descriptors. VerifyArchive reads the file
 * with pread from offset 0 and compares its length and SHA-256 with the signed manifest.
 * ExtractProgram opens a duplicate of the descriptor with libzip, accepts only a single regular
 * entry with the program's name, and streams it in 64 KiB blocks to the destination.
 */
#include "internal/update/package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <memory>
#include <strings.h>
#include <vector>

#include "tervik/base/os_error.h"
#include "tervik/crypto/sha256.h"

namespace korvex::update {

namespace {

constexpr size_t kBlock = 64 * 1024;

// zip_discard closes the archive without writing anything back, which suits an archive opened
// read-only.
struct zipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct entryCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Loops over short writes and retries writes interrupted by a signal.
tervik::Error writeAll(int fd, const std::uint8_t* data, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return tervik::Wrap(tervik::Errno(errno), "write executable");
    data += w;
    n -= static_cast<size_t>(w);
  }
  return {};
}

// Whether the entry's recorded file type, when one is recorded, is a plain file (not a link,
// folder or device).
bool regularFile(zip_t* z, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  // If the attributes cannot be read, the entry is refused.
  if (zip_file_get_external_attributes(z, index, 0, &opsys, &attributes) != 0) return false;
  // A non-Unix entry records no Unix file type, so it is accepted.
  if (opsys != ZIP_OPSYS_UNIX) return true;
  // The Unix mode sits in the upper 16 bits; a type field of 0 means no type was recorded.
  const mode_t mode = attributes >> 16;
  return (mode & S_IFMT) == 0 || S_ISREG(mode);
}

}  // namespace

tervik::Error VerifyArchive(int fd, const Manifest& manifest) {
  tervik::SHA256 digest;
  std::vector<std::uint8_t> block(kBlock);
  std::int64_t total = 0;
  // Reads at most Size + 1 bytes, so an oversized file is caught without hashing all of it. For
  // Size 1234, a 5000-byte file stops at a total of 1235, which is not 1234.
  while (total <= manifest.Size) {
    const auto want = static_cast<size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(kBlock), manifest.Size + 1 - total));
    const ssize_t n = ::pread(fd, block.data(), want, total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return tervik::Wrap(tervik::Errno(errno), "read staged package");
    if (n == 0) break;
    digest.Add({block.data(), static_cast<size_t>(n)});
    total += n;
  }
  // strcasecmp lets an upper-case signed digest match the lower-case computed one.
  if (total != manifest.Size || strcasecmp(digest.Hex().c_str(), manifest.SHA256.c_str()) != 0) {
    return tervik::Error::New("staged package does not match the signed size or SHA-256");
  }
  return {};
}

tervik::Error ExtractProgram(const tervik::Context& ctx, int zipFd, int destinationFd) {
  const std::string onlyProgram = "portable update must contain only " + std::string(ProgramName);
  // libzip owns and closes the descriptor it is given; the caller keeps its own.
  const int own = ::fcntl(zipFd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return tervik::Wrap(tervik::Errno(errno), "open update package");
  int code = 0;
  std::unique_ptr<zip_t, zipCloser> z(zip_fdopen(own, ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!z) {
    ::close(own);
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    tervik::Error err = tervik::Errorf("invalid update package: {}", zip_error_strerror(&error));
    zip_error_fini(&error);
    return err;
  }
  zip_stat_t st;
  zip_stat_init(&st);
  // There must be exactly one entry, with a known name and size, named exactly ProgramName, a
  // regular file, and 1 byte to MaxPackageSize long.
  if (zip_get_num_entries(z.get(), 0) != 1 || zip_stat_index(z.get(), 0, 0, &st) != 0 ||
      !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE) ||
      std::string_view(st.name) != ProgramName || !regularFile(z.get(), 0) || st.size < 1 ||
      st.size > static_cast<zip_uint64_t>(MaxPackageSize)) {
    return tervik::Error::New(onlyProgram);
  }
  std::unique_ptr<zip_file_t, entryCloser> entry(zip_fopen_index(z.get(), 0, 0));
  if (!entry) return tervik::Errorf("invalid update package: {}", zip_strerror(z.get()));
  std::vector<std::uint8_t> block(kBlock);
  zip_uint64_t copied = 0;
  // Stops once more than MaxPackageSize bytes have been read, so an entry longer than declared
  // cannot run on unbounded.
  while (copied <= static_cast<zip_uint64_t>(MaxPackageSize)) {
    // Cancellation is checked once per block.
    if (tervik::Error err = ctx.Err()) return err;
    const zip_int64_t n = zip_fread(entry.get(), block.data(), block.size());
    if (n < 0) return tervik::Errorf("invalid update package: {}", zip_file_strerror(entry.get()));
    if (n == 0) break;
    copied += static_cast<zip_uint64_t>(n);
    // With a destination of -1, the entry is only read and counted.
    if (destinationFd >= 0) {
      if (tervik::Error err = writeAll(destinationFd, block.data(), static_cast<size_t>(n))) {
        return err;
      }
    }
  }
  // The bytes actually read must equal the size the archive declared.
  if (copied != st.size) return tervik::Error::New("unexpected executable size");
  return {};
}

}  // namespace korvex::update
