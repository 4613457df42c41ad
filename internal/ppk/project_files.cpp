/*
 * Implements the PPK file helpers on POSIX descriptors. copyPPKSource opens the source without
 * blocking and refuses anything but a regular file. It then streams the source through copyBytes
 * and writeAll into an exclusively created target, and compares size and modification time before
 * and after to catch changes. copyPPKTag reuses it for sidecars, movePPKFile wraps a no-replace
 * rename, and projectRINEXType reads the 80-byte first line that ppkRINEXHeader parses. The rest
 * are small string helpers for file names and digit runs.
 */
#include "internal/ppk/project_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "internal/ppk/rinex_text.h"
#include "tervik/base/file.h"
#include "tervik/base/os_error.h"
#include "tervik/base/strings.h"

namespace korvex::ppk {
namespace {

// Copies the whole of `in` to `out`, checking `ctx` before each read; the bytes copied.
tervik::Result<std::int64_t> copyBytes(const tervik::Context& ctx, int in, const std::string& from,
                                       int out, const std::string& to) {
  // Each 256 KiB chunk is written in full before the next read, so total counts the bytes written.
  std::vector<char> buf(256 * 1024);
  std::int64_t total = 0;
  for (;;) {
    if (tervik::Error err = ctx.Err()) return tervik::Fail(err);
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0) {
      // An interrupted read goes back to the top of the loop, so the context is checked again
      // before retrying.
      if (errno == EINTR) continue;
      return tervik::Fail(pathError("read", from, errno));
    }
    // At end of file the count returns to the caller, which compares it with the size stat gave
    // before copying.
    if (n == 0) return total;
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(buf.data()),
                                             static_cast<std::size_t>(n));
    if (tervik::Error err = writeAll(out, to, data)) return tervik::Fail(err);
    total += n;
  }
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

std::string fileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

tervik::Error pathError(const char* op, const std::string& path, int err) {
  return tervik::Wrap(tervik::Errno(err), fmt::format("{} {}", op, path));
}

tervik::Error writeAll(int fd, const std::string& path, std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    // write may take fewer bytes than offered, and the span advances past what was taken. A zero
    // return is treated as EIO, so the loop cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return pathError("write", path, n < 0 ? errno : EIO);
    data = data.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

tervik::Error closeFile(int fd, const std::string& path) {
  if (::close(fd) != 0) return pathError("close", path, errno);
  return {};
}

tervik::Error copyPPKSource(const tervik::Context& ctx, const std::string& source,
                            const std::string& target) {
  // Not waiting for a writer should the source be a FIFO; it is refused below anyway.
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (in < 0) return pathError("open", source, errno);
  struct closer {
    int fd;
    ~closer() { ::close(fd); }
  } inCloser{in};
  struct stat before {};
  if (::fstat(in, &before) != 0) return pathError("stat", source, errno);
  // Only a regular file passes; after this check the non-blocking flag is cleared so the copy uses
  // ordinary reads.
  if (!S_ISREG(before.st_mode)) return tervik::Errorf("{} is not a regular file", source);
  ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);

  // O_EXCL makes the open fail when the target already exists, so nothing is overwritten; mode
  // 0600 limits the new file to its owner.
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) return pathError("open", target, errno);
  auto copied = copyBytes(ctx, in, source, out, target);
  // On a failed copy the copy error and any close error are returned together, and the partial
  // target stays.
  if (!copied) return tervik::Join(copied.error(), closeFile(out, target));
  struct stat after {};
  tervik::Error err;
  // The copy counts as complete only when three things hold: the bytes copied equal the size
  // before, the size after is unchanged, and the modification time matches to the nanosecond. For
  // example, a file that grows from 1000 to 1200 bytes during the copy fails this check.
  if (::fstat(in, &after) != 0) {
    err = pathError("stat", source, errno);
  } else if (*copied != before.st_size || after.st_size != before.st_size ||
             !sameTime(after.st_mtim, before.st_mtim)) {
    err = tervik::Errorf("{} changed while copying", source);
  } else {
    // Both the access and modification times of the target are set to the source's modification
    // time.
    const std::array<struct timespec, 2> times{before.st_mtim, before.st_mtim};
    if (::futimens(out, times.data()) != 0) err = pathError("chtimes", target, errno);
  }
  // The target is closed even after an error, and both errors are joined.
  return tervik::Join(err, closeFile(out, target));
}

tervik::Error copyPPKTag(const tervik::Context& ctx, const std::string& source,
                         const std::string& target) {
  const std::string tag = source + ".tag";
  struct stat info {};
  if (::stat(tag.c_str(), &info) != 0) {
    // A missing tag, or a path component that is not a folder, means there is nothing to copy.
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return pathError("stat", tag, errno);
  }
  // A tag that is a folder or another non-regular entry is skipped without an error.
  if (!S_ISREG(info.st_mode)) return {};
  return copyPPKSource(ctx, tag, target + ".tag");
}

tervik::Error movePPKFile(const std::string& source, const std::string& target) {
  if (tervik::Error err = tervik::RenameNoReplace(source, target)) {
    return tervik::Wrap(err, fmt::format("move {} to {}", source, target));
  }
  return {};
}

rinexHeader ppkRINEXHeader(std::string_view first) {
  // The label sits in columns 61-80 and the type in column 21. For example, "     3.04" in columns
  // 1-9 with 'O' at column 21 gives {'O', 3.04}.
  if (first.size() < 80) return {};
  if (tervik::TrimSpace(first.substr(60, 20)) != "RINEX VERSION / TYPE") return {};
  auto version = parseDecimal(tervik::TrimSpace(first.substr(0, 9)));
  if (!version) return {};
  return {first[20], *version};
}

char projectRINEXType(const std::string& path) {
  // The open is non-blocking so a FIFO does not wait for a writer; the reads below continue until
  // 80 bytes arrive or end of file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return 0;
  std::array<char, 80> first{};
  std::size_t got = 0;
  while (got < first.size()) {
    const ssize_t n = ::read(fd, first.data() + got, first.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // A file shorter than 80 bytes has type 0 and is not parsed.
  if (got < first.size()) return 0;
  return ppkRINEXHeader(std::string_view(first.data(), first.size())).type;
}

bool ppkShortRINEXExtension(std::string_view ext, std::string_view kinds) {
  // For example, ".24N" with kinds "nghjl" has four characters and digits second and third, and
  // 'N' lowers to 'n', which is found, so the result is true. ".nav" fails the digit test.
  if (ext.size() != 4 || !std::isdigit(static_cast<unsigned char>(ext[1])) ||
      !std::isdigit(static_cast<unsigned char>(ext[2]))) {
    return false;
  }
  const char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(ext[3])));
  return kinds.find(kind) != std::string_view::npos;
}

bool unsafeFileName(std::string_view name) {
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // A backslash, bytes below 0x20 and DEL make a name unsafe; bytes 0x80 and above pass.
    if (c == '\\' || u < 0x20 || u == 0x7f) return true;
  }
  return false;
}

std::string_view withoutExtension(std::string_view name) {
  // For example, "a.b.24o" gives "a.b", and a name without a dot comes back whole.
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

std::vector<std::string_view> digitRuns(std::string_view text) {
  std::vector<std::string_view> runs;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = i;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end > i) runs.push_back(text.substr(i, end - i));
    // After a run the index jumps past it; after a non-digit it moves by one. For example,
    // "r2024_0315.ubx" gives "2024" and "0315".
    i = end > i ? end : i + 1;
  }
  return runs;
}

int digitsValue(std::string_view digits) {
  int v = 0;
  // Digits accumulate left to right, so "0315" gives 315.
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

std::string lowerASCII(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool equalFold(std::string_view a, std::string_view b) {
  // Names of different lengths are unequal at once; otherwise each pair of bytes is compared after
  // tolower.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool hasSuffixFold(std::string_view s, std::string_view suffix) {
  // A suffix longer than s never matches; "ROVER.NAV" ends with ".nav".
  return s.size() >= suffix.size() && equalFold(s.substr(s.size() - suffix.size()), suffix);
}

}  // namespace korvex::ppk
