/*
 * Implements File on POSIX descriptors: each method makes one system call on fd_, retrying open,
 * read and write when a signal interrupts them (EINTR), and turns a failure into an error through
 * fail, naming the operation and the path. Failures while opening are wrapped here as "open
 * <path>", since no File exists yet to call fail. fd_ is -1 once closed; Read and Write check for
 * that, while Truncate, Seek, Offset, Stat and Sync pass it to the kernel, which reports the bad
 * descriptor.
 */
#include "tervik/base/os_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "tervik/base/os_error.h"

namespace tervik {

Result<File> File::CreateExclusive(const std::string& path, unsigned perm) {
  int fd;
  do {
    // O_EXCL with O_CREAT makes the existence check and the creation one step, so anything already
    // at path fails with EEXIST instead of being opened; O_CLOEXEC keeps the descriptor out of
    // child processes.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, perm);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(Wrap(Errno(errno), "open " + path));
  return File(fd, path);
}

Result<File> File::OpenForReading(const std::string& path) {
  int fd;
  do {
    // O_NONBLOCK lets opening a FIFO return at once even when no writer has it open.
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(Wrap(Errno(errno), "open " + path));
  // Blocking again for ordinary reads; only the open had to be spared the wait.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return File(fd, path);
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

IOResult File::Read(std::span<std::uint8_t> buf) {
  if (fd_ < 0) return {0, fail("read", EBADF)};
  for (;;) {
    const ssize_t n = ::read(fd_, buf.data(), buf.size());
    if (n > 0) return {static_cast<std::size_t>(n), {}};
    // read returns 0 both at end of file and for an empty buffer; only the first is ErrEOF, so a
    // zero-length Read gives 0 bytes and no error.
    if (n == 0) return {0, buf.empty() ? Error() : ErrEOF};
    if (errno != EINTR) return {0, fail("read", errno)};
  }
}

IOResult File::Write(std::span<const std::uint8_t> data) {
  if (fd_ < 0) return {0, fail("write", EBADF)};
  for (;;) {
    const ssize_t n = ::write(fd_, data.data(), data.size());
    // A short count is returned as it is, with no error; the caller writes the rest, and the next
    // write reports the cause, such as a full disk.
    if (n >= 0) return {static_cast<std::size_t>(n), {}};
    if (errno != EINTR) return {0, fail("write", errno)};
  }
}

Error File::Truncate(std::int64_t size) {
  if (::ftruncate(fd_, size) != 0) return fail("truncate", errno);
  return {};
}

Error File::Seek(std::int64_t offset) {
  if (::lseek(fd_, offset, SEEK_SET) < 0) return fail("seek", errno);
  return {};
}

Result<std::int64_t> File::Offset() const {
  // Seeking 0 bytes from the current position moves nothing and returns where the position is.
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return Fail(fail("seek", errno));
  return at;
}

Result<FileInfo> File::Stat() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return Fail(fail("stat", errno));
  return FileInfo{S_ISREG(st.st_mode), st.st_size, static_cast<std::uint64_t>(st.st_dev),
                  static_cast<std::uint64_t>(st.st_ino)};
}

bool SameFilePath(const std::string& a, const std::string& b) {
  // Equal text succeeds without touching the file system, so a missing path still equals itself;
  // otherwise both paths must stat, and stat follows symbolic links, so a link matches its target.
  if (a == b) return true;
  struct stat x {
  }, y{};
  return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

Error File::Sync() {
  if (::fsync(fd_) != 0) return fail("sync", errno);
  return {};
}

Error File::Close() {
  if (fd_ < 0) return Wrap(Error::New("file already closed"), "close " + path_);
  // The descriptor is gone whatever close reports; retrying could close someone else's.
  const int rc = ::close(std::exchange(fd_, -1));
  // EINTR counts as success, because the descriptor is released either way.
  if (rc != 0 && errno != EINTR) return fail("close", errno);
  return {};
}

}  // namespace tervik
