// Whole-file writes and moves with Win32: the temporary file is created with CREATE_NEW under a
// random name, flushed, and moved with MoveFileExW and MOVEFILE_WRITE_THROUGH, which returns only
// once the move is on the disk (the folder flush of POSIX has no counterpart here). Without
// MOVEFILE_REPLACE_EXISTING the move never replaces a file.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "tervik/base/file.h"
#include "tervik/base/os_error.h"
#include "tervik/base/windows_text.h"

namespace tervik {
namespace {

Error lastError() { return Errno(static_cast<int>(::GetLastError())); }

Error moveFileEx(const std::string& from, const std::string& to, DWORD flags) {
  if (::MoveFileExW(windows::Widen(from).c_str(), windows::Widen(to).c_str(),
                    flags | MOVEFILE_WRITE_THROUGH)) {
    return {};
  }
  return lastError();
}

std::string randomSuffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 gen{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string out(6, 'x');
  for (char& c : out) c = kLetters[pick(gen)];
  return out;
}

}  // namespace

Error RenameNoReplace(const std::string& from, const std::string& to) {
  return moveFileEx(from, to, 0);
}

namespace detail {

Error moveFile(const std::string& from, const std::string& to, Existing existing) {
  if (existing == Existing::Keep) return RenameNoReplace(from, to);
  return moveFileEx(from, to, MOVEFILE_REPLACE_EXISTING);
}

Error writeFileAtomic(const std::string& path, std::string_view data, unsigned perm,
                      Existing existing, MoveFunc moveTo) {
  // Path arithmetic in UTF-16, the system's own form of the names.
  const std::filesystem::path target(windows::Widen(path));
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = L".";
  const std::wstring base = L"." + target.filename().wstring() + L".tmp-";
  const DWORD attributes = (perm & 0200) != 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  std::wstring tmpW;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 16 && h == INVALID_HANDLE_VALUE; ++attempt) {
    tmpW = (folder / (base + windows::Widen(randomSuffix()))).wstring();
    h = ::CreateFileW(tmpW.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) return Wrap(lastError(), "open " + path);
  auto fail = [&](const char* op) {
    Error err = Wrap(lastError(), std::string(op) + " " + path);
    ::CloseHandle(h);
    ::DeleteFileW(tmpW.c_str());
    return err;
  };
  for (std::size_t done = 0; done < data.size();) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
    if (!::WriteFile(h, data.data() + done, chunk, &n, nullptr)) return fail("write");
    done += n;
  }
  if (!::FlushFileBuffers(h)) return fail("sync");
  if (!::CloseHandle(h)) {
    Error err = Wrap(lastError(), "close " + path);
    ::DeleteFileW(tmpW.c_str());
    return err;
  }
  if (Error err = moveTo(windows::Narrow(tmpW), path, existing)) {
    // A read-only temporary file cannot be deleted until the attribute is off.
    ::SetFileAttributesW(tmpW.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(tmpW.c_str());
    return Wrap(err, "rename " + path);
  }
  return {};
}

}  // namespace detail
}  // namespace tervik
