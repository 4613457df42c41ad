/*
 * Downloads an offered update package into a new private staging folder beside the executable and
 * verifies it before anything is installed. Download checks the folder is writable, creates the
 * folder with mkdtemp and runs fillStage. fillStage calls fetchPackage, which streams the body
 * into a fresh file while counting bytes and hashing them, then checks the same descriptor's
 * content with ExtractProgram and writes the manifest envelope next to it. Any failure removes the
 * whole folder. The other helpers locate the running executable, decide whether a path is a
 * genuine staging folder, and remove one.
 */
#include "internal/update/staging.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <strings.h>

#include "internal/update/package.h"
#include "tervik/base/os_error.h"
#include "tervik/crypto/sha256.h"

namespace korvex::update {

namespace fs = std::filesystem;

namespace {

// Owns one file descriptor: the destructor closes it and ignores errors, while Close reports them
// for files whose contents must be known to be written.
class descriptor {
 public:
  explicit descriptor(int fd = -1) : fd_(fd) {}
  ~descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and reports the close error.
  tervik::Error Close() {
    // The descriptor is forgotten before close is called, so the destructor never closes the same
    // number a second time, even when close fails.
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) != 0 ? tervik::Errno(errno) : tervik::Error();
  }

 private:
  int fd_;
};

// write may accept only part of the buffer, so the loop keeps writing the rest. A call interrupted
// by a signal is retried, and empty data succeeds without any write.
tervik::Error writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return tervik::Errno(errno);
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

tervik::Error fetchPackage(const tervik::Context& ctx, const Client& client, const Offer& offer,
                           int fd, const DownloadProgress& progress) {
  const std::int64_t size = offer.manifest.Size;
  tervik::SHA256 digest;
  std::int64_t count = 0;
  // A first report of (0, -1) tells the caller the download has started before any total is known.
  if (progress) progress(0, -1);
  auto response = client.Get(
      ctx, offer.URL, size,
      [&](std::span<const std::uint8_t> piece) {
        // Bytes are counted and hashed in the callback, so the checks below cover exactly the
        // bytes written to the file.
        count += static_cast<std::int64_t>(piece.size());
        digest.Add(piece);
        const auto text = std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size());
        return writeAll(fd, text);
      },
      [&](std::int64_t done, std::int64_t total) {
        if (progress) progress(done, total);
      });
  if (!response) {
    // The client's size-limit error is reported in terms of the signed manifest.
    if (tervik::Is(response.error(), download::ErrTooLarge)) {
      return tervik::Error::New("download exceeds the signed package size");
    }
    return response.error();
  }
  // A negative length means the server announced none, so the announced length is only compared
  // when one was given.
  if (response->ContentLength >= 0 && response->ContentLength != size) {
    return tervik::Error::New("download length does not match the signed package size");
  }
  // A short body with no announced length is caught by the byte count: for example, 900 bytes
  // received against a signed size of 1000. The hex digest is compared without regard to case.
  if (count != size || strcasecmp(digest.Hex().c_str(), offer.manifest.SHA256.c_str()) != 0) {
    return tervik::Error::New("download does not match the signed package size or SHA-256");
  }
  // Flushed to disk so that a verified package is also a durable one.
  if (::fsync(fd) != 0) return tervik::Wrap(tervik::Errno(errno), "write update package");
  return {};
}

tervik::Error fillStage(const tervik::Context& ctx, const Client& client, const Offer& offer,
                        const std::string& stage, const DownloadProgress& progress) {
  // O_EXCL with O_NOFOLLOW only ever creates a new file and never writes through a link placed
  // beforehand. Read-write access lets ExtractProgram read back the same descriptor that was
  // verified.
  descriptor package(::open((stage + "/" + std::string(StagedPackage)).c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (package.get() < 0) return tervik::Wrap(tervik::Errno(errno), "create update package");
  if (tervik::Error err = fetchPackage(ctx, client, offer, package.get(), progress)) return err;
  if (tervik::Error err = ExtractProgram(ctx, package.get(), -1)) return err;
  // The close error matters here because the package must be fully written before the folder is
  // handed on.
  if (tervik::Error err = package.Close()) return tervik::Wrap(err, "write update package");

  // The manifest is stored under the same asset name the release uses, beside the package.
  const std::string manifestPath = stage + "/" + client.release().ManifestAsset();
  descriptor manifest(
      ::open(manifestPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (manifest.get() < 0) return tervik::Wrap(tervik::Errno(errno), "write release manifest");
  if (tervik::Error err = writeAll(manifest.get(), EnvelopeJSON(offer.envelope))) {
    return tervik::Wrap(err, "write release manifest");
  }
  if (::fsync(manifest.get()) != 0) return tervik::Wrap(tervik::Errno(errno), "write release manifest");
  if (tervik::Error err = manifest.Close()) return tervik::Wrap(err, "write release manifest");
  // Cancellation that arrives after the last step still fails the call, so Download removes the
  // folder.
  return ctx.Err();
}

}  // namespace

tervik::Result<std::string> OwnExecutable() {
  char path[PATH_MAX];
  // readlink does not add a terminator, so the length it returns is what bounds the string.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return tervik::Fail(tervik::Wrap(tervik::Errno(errno), "locate the running program"));
  return std::string(path, static_cast<size_t>(n));
}

// Example: "/opt/k/.korvex-update-Ab12Cd" with executable "/opt/k/korvex" passes the name and
// parent checks. A folder named only ".korvex-update-", or one in another folder, fails them.
bool ValidStage(const std::string& stage, const std::string& executable) {
  const fs::path s(stage), exe(executable);
  if (!s.is_absolute() || !exe.is_absolute()) return false;
  if (!s.filename().string().starts_with(StagePrefix) ||
      s.filename().string().size() == StagePrefix.size()) {
    return false;
  }
  if (s.parent_path() != exe.parent_path()) return false;
  struct stat st;
  // lstat does not follow a link, so a link to a folder fails S_ISDIR. Any group or other
  // permission bit also fails the check.
  return ::lstat(stage.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
}

tervik::Error CheckUpdatable(const std::string& folder) {
  if (::access(folder.c_str(), W_OK) != 0) {
    return tervik::Errorf(
        "this installation cannot update itself: {} is not writable (update it through the "
        "system's package manager)",
        folder);
  }
  return {};
}

tervik::Result<std::string> Download(const tervik::Context& ctx, const Client& client,
                                     const Offer& offer, const std::string& folder,
                                     const DownloadProgress& progress) {
  if (tervik::Error err = CheckUpdatable(folder)) return tervik::Fail(err);
  // mkdtemp replaces the trailing XXXXXX in place inside the string's buffer and creates the
  // folder with mode 0700, which is what ValidStage later requires.
  std::string stage = (fs::path(folder) / (std::string(StagePrefix) + "XXXXXX")).string();
  if (::mkdtemp(stage.data()) == nullptr) {
    return tervik::Fail(tervik::Wrap(tervik::Errno(errno), "create update staging directory"));
  }
  if (tervik::Error err = fillStage(ctx, client, offer, stage, progress)) {
    // The partly filled folder is removed before the error is returned, so a failure leaves
    // nothing behind.
    RemoveStage(stage);
    return tervik::Fail(err);
  }
  return stage;
}

void RemoveStage(const std::string& stage) {
  // An empty path returns at once rather than being handed to remove_all.
  if (stage.empty()) return;
  std::error_code ignored;  // a folder that cannot go is left as it is; nothing else depends on it
  // The error_code overload reports failure instead of throwing.
  fs::remove_all(stage, ignored);
}

}  // namespace korvex::update
