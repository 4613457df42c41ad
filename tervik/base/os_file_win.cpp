// File over a Win32 handle. The handle is kept as a C runtime descriptor (_open_osfhandle), so the
// class keeps one descriptor type on every platform; every operation goes to the handle itself,
// and errors carry the Win32 error code.
#include <windows.h>
#include <io.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "tervik/base/os_error.h"
#include "tervik/base/os_file.h"
#include "tervik/base/windows_text.h"

namespace tervik {
namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// The descriptor for a new handle, or the error naming `op` and `path`.
Result<File> adopt(HANDLE h, const char* op, const std::string& path) {
  if (h == INVALID_HANDLE_VALUE) {
    return Fail(Wrap(Errno(static_cast<int>(::GetLastError())), std::string(op) + " " + path));
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
  if (fd < 0) {
    ::CloseHandle(h);
    return Fail(Wrap(Errno(ERROR_TOO_MANY_OPEN_FILES), std::string(op) + " " + path));
  }
  return File::FromDescriptor(fd, path);
}

}  // namespace

Result<File> File::CreateExclusive(const std::string& path, unsigned perm) {
  // Windows has no mode bits; a file its owner may not write is the read-only attribute.
  const DWORD attributes = (perm & 0200) != 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  HANDLE h = ::CreateFileW(windows::Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, attributes,
                           nullptr);
  return adopt(h, "open", path);
}

Result<File> File::OpenForReading(const std::string& path) {
  // Others may go on writing and even rename the file, as on POSIX.
  HANDLE h = ::CreateFileW(windows::Widen(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return adopt(h, "open", path);
}

File::~File() {
  if (fd_ >= 0) ::_close(fd_);
}

IOResult File::Read(std::span<std::uint8_t> buf) {
  if (fd_ < 0) return {0, fail("read", ERROR_INVALID_HANDLE)};
  if (buf.empty()) return {};
  DWORD n = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buf.size(), 1u << 30));
  if (!::ReadFile(handleOf(fd_), buf.data(), want, &n, nullptr)) {
    const DWORD err = ::GetLastError();
    // A pipe whose writer has gone ends like a file.
    if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return {0, ErrEOF};
    return {0, fail("read", static_cast<int>(err))};
  }
  if (n == 0) return {0, ErrEOF};
  return {n, {}};
}

IOResult File::Write(std::span<const std::uint8_t> data) {
  if (fd_ < 0) return {0, fail("write", ERROR_INVALID_HANDLE)};
  DWORD n = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
  if (!::WriteFile(handleOf(fd_), data.data(), want, &n, nullptr)) {
    return {0, fail("write", static_cast<int>(::GetLastError()))};
  }
  return {n, {}};
}

Error File::Truncate(std::int64_t size) {
  // Unlike SetEndOfFile, this leaves the file position where it was, as ftruncate does.
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size;
  if (!::SetFileInformationByHandle(handleOf(fd_), FileEndOfFileInfo, &end, sizeof end)) {
    return fail("truncate", static_cast<int>(::GetLastError()));
  }
  return {};
}

Error File::Seek(std::int64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  if (!::SetFilePointerEx(handleOf(fd_), to, nullptr, FILE_BEGIN)) {
    return fail("seek", static_cast<int>(::GetLastError()));
  }
  return {};
}

Result<std::int64_t> File::Offset() const {
  LARGE_INTEGER zero{}, at{};
  if (!::SetFilePointerEx(handleOf(fd_), zero, &at, FILE_CURRENT)) {
    return Fail(fail("seek", static_cast<int>(::GetLastError())));
  }
  return at.QuadPart;
}

namespace {

std::optional<BY_HANDLE_FILE_INFORMATION> identity(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) return std::nullopt;
  return info;
}

std::uint64_t join(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }

}  // namespace

Result<FileInfo> File::Stat() const {
  const HANDLE h = handleOf(fd_);
  // A device or a pipe has no identity to ask for, and is no regular file.
  if (::GetFileType(h) != FILE_TYPE_DISK) return FileInfo{};
  auto info = identity(h);
  if (!info) return Fail(fail("stat", static_cast<int>(::GetLastError())));
  const bool regular = (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  return FileInfo{regular, static_cast<std::int64_t>(join(info->nFileSizeHigh, info->nFileSizeLow)),
                  info->dwVolumeSerialNumber, join(info->nFileIndexHigh, info->nFileIndexLow)};
}

bool SameFilePath(const std::string& a, const std::string& b) {
  if (a == b) return true;
  // The volume and file index identify a file as device and inode do; the handles open nothing
  // but the metadata, and folders too.
  auto key = [](const std::string& path) -> std::optional<std::pair<DWORD, std::uint64_t>> {
    HANDLE h = ::CreateFileW(windows::Widen(path).c_str(), 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    auto info = identity(h);
    ::CloseHandle(h);
    if (!info) return std::nullopt;
    return std::pair{info->dwVolumeSerialNumber, join(info->nFileIndexHigh, info->nFileIndexLow)};
  };
  auto x = key(a);
  return x && x == key(b);
}

Error File::Sync() {
  if (!::FlushFileBuffers(handleOf(fd_))) return fail("sync", static_cast<int>(::GetLastError()));
  return {};
}

Error File::Close() {
  if (fd_ < 0) return Wrap(Error::New("file already closed"), "close " + path_);
  // _close releases the handle whatever it reports.
  if (::_close(std::exchange(fd_, -1)) != 0) return fail("close", ERROR_INVALID_HANDLE);
  return {};
}

}  // namespace tervik
