// Whole-file writes and moves on POSIX: mkstemp, fsync of the file and its folder, rename and
// renameat2(RENAME_NOREPLACE).
#include "tervik/base/file.h"

#include "tervik/base/os_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio.h>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace tervik {
namespace {

Error pathError(const char* op, const std::string& path, int err) {
  return Wrap(Errno(err), fmt::format("{} {}", op, path));
}

unsigned currentUmask() {
  mode_t old = ::umask(0);
  ::umask(old);
  return old;
}

}  // namespace

Error RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  const int err = errno;
  // Some file systems (and old kernels) do not know the flag; a hard link is also created only
  // when the name is free.
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return Errno(err);
  if (::link(from.c_str(), to.c_str()) != 0) return Errno(errno);
  ::unlink(from.c_str());
  return {};
}

namespace detail {

Error moveFile(const std::string& from, const std::string& to, Existing existing) {
  if (existing == Existing::Keep) return RenameNoReplace(from, to);
  if (::rename(from.c_str(), to.c_str()) != 0) return Errno(errno);
  return {};
}

Error writeFileAtomic(const std::string& path, std::string_view data, unsigned perm,
                      Existing existing, MoveFunc move) {
  std::filesystem::path target(path);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string pattern = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return pathError("open", path, errno);
  const std::string tmp(name.data());
  auto fail = [&](const char* op, int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return pathError(op, path, err);
  };
  if (::fchmod(fd, perm & ~currentUmask()) != 0) return fail("chmod", errno);
  for (std::size_t done = 0; done < data.size();) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("write", n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("sync", errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return pathError("close", path, err);
  }
  if (Error err = move(tmp, path, existing)) {
    ::unlink(tmp.c_str());
    return Wrap(err, "rename " + path);
  }
  // Make the rename itself durable.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace detail
}  // namespace tervik
