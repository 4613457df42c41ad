/*
 * Opens a dataset path only when it names a regular file, then hands its bytes to a callback in
 * blocks. Open checks the path, opens it without blocking, checks the descriptor again, restores
 * blocking reads and records the size. ReadBlocks reuses one kReadBlock buffer, so each span is
 * valid only during its callback. Moving a file sets the source descriptor to -1, so only one
 * destructor closes it.
 */
#include "internal/source/dataset_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <fmt/format.h>

#include "tervik/base/os_error.h"

namespace korvex::source::detail {
namespace {

// The OS error for `err`, wrapped with the operation and path, such as "open /data/a.log".
tervik::Error osError(const char* op, const std::string& path, int err) {
  return tervik::Wrap(tervik::Errno(err), fmt::format("{} {}", op, path));
}

tervik::Error notRegular() {
  return tervik::Error::New("select a regular file");
}

}  // namespace

tervik::Result<datasetFile> datasetFile::Open(const std::string& path) {
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) return tervik::Fail(osError("stat", path, errno));
  if (!S_ISREG(before.st_mode)) return tervik::Fail(notRegular());
  // O_NONBLOCK: should the path be swapped for a FIFO after the check, the open still returns.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return tervik::Fail(osError("open", path, errno));
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    // errno is saved first because close may overwrite it.
    int err = errno;
    ::close(fd);
    return tervik::Fail(osError("stat", path, err));
  }
  if (!S_ISREG(opened.st_mode)) {
    ::close(fd);
    return tervik::Fail(notRegular());
  }
  int flags = ::fcntl(fd, F_GETFL);
  // From here reads wait for data, and the size comes from the opened descriptor rather than the
  // path.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return datasetFile(fd, path, static_cast<std::int64_t>(opened.st_size));
}

datasetFile::datasetFile(datasetFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), size_(other.size_) {
  other.fd_ = -1;
}

datasetFile::~datasetFile() {
  if (fd_ >= 0) ::close(fd_);
}

tervik::Error datasetFile::ReadBlocks(
    const tervik::Context& ctx,
    tervik::FunctionRef<tervik::Error(std::span<const std::uint8_t>)> block) {
  std::vector<std::uint8_t> buf(kReadBlock);
  for (;;) {
    ssize_t n = ::read(fd_, buf.data(), buf.size());
    if (n < 0) {
      // An interrupted read is retried and not reported.
      if (errno == EINTR) continue;
      return osError("read", path_, errno);
    }
    // At end of file a cancelled context still returns its error.
    if (n == 0) return ctx.Err();
    if (tervik::Error err = block(std::span<const std::uint8_t>(buf.data(), std::size_t(n)))) {
      return err;
    }
    if (tervik::Error err = ctx.Err()) return err;
  }
}

}  // namespace korvex::source::detail
