/*
 * Decides whether a path names a regular file holding a PE executable image for x86 or x64 that is
 * not a DLL. validPEExecutable opens the file and gives its size to an image. validImage then uses
 * the image's bounded little-endian reads to walk the MZ header, the PE signature, the COFF
 * header, the optional header's magic and each section header. Any read past the end of the file,
 * or any field outside the accepted set, makes the answer false.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>

#include "internal/ppk/rtklib_tools.h"

namespace korvex::ppk {
namespace {

constexpr std::uint16_t kExecutableImage = 0x0002;
constexpr std::uint16_t kDLL = 0x2000;
constexpr std::uint16_t kPE32 = 0x10b, kPE32Plus = 0x20b;
constexpr std::uint16_t kMachineX86 = 0x014c, kMachineX64 = 0x8664;
// Size of one section header; the headers follow the optional header back to back.
constexpr std::uint64_t kSectionHeader = 40;

// Little-endian reads at offsets of a file, failing past its end.
class image {
 public:
  image(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  std::uint64_t size() const { return size_; }
  bool u16(std::uint64_t at, std::uint16_t& v) const { return read(at, 2, v); }
  bool u32(std::uint64_t at, std::uint32_t& v) const { return read(at, 4, v); }

 private:
  template <typename T>
  bool read(std::uint64_t at, std::size_t n, T& v) const {
    std::array<std::uint8_t, 4> b{};
    // Written as two comparisons so that at + n cannot overflow; a read that ends exactly at the
    // end of the file is allowed.
    if (at > size_ || n > size_ - at) return false;
    if (::pread(fd_, b.data(), n, static_cast<off_t>(at)) != static_cast<ssize_t>(n)) return false;
    std::uint32_t x = 0;
    // Builds the value from the highest byte down: bytes 4D 5A at offset 0 give 0x5A4D.
    for (std::size_t i = n; i-- > 0;) x = (x << 8) | b[i];
    v = static_cast<T>(x);
    return true;
  }
  int fd_;
  std::uint64_t size_;
};

bool validImage(const image& f) {
  std::uint16_t mz = 0;
  std::uint32_t peOffset = 0, signature = 0;
  // Offset 0x3c holds the file offset of the PE signature.
  if (!f.u16(0, mz) || mz != 0x5a4d || !f.u32(0x3c, peOffset)) return false;  // "MZ"
  if (!f.u32(peOffset, signature) || signature != 0x00004550) return false;   // "PE\0\0"
  const std::uint64_t coff = std::uint64_t(peOffset) + 4;
  std::uint16_t machine = 0, sections = 0, optionalSize = 0, characteristics = 0, magic = 0;
  if (!f.u16(coff, machine) || !f.u16(coff + 2, sections) || !f.u16(coff + 16, optionalSize) ||
      !f.u16(coff + 18, characteristics)) {
    return false;
  }
  if ((characteristics & kExecutableImage) == 0 || (characteristics & kDLL) != 0) return false;
  const std::uint64_t optional = coff + 20;
  if (optionalSize < 2 || !f.u16(optional, magic)) return false;
  if (!((magic == kPE32 && machine == kMachineX86) ||
        (magic == kPE32Plus && machine == kMachineX64))) {
    return false;
  }
  const std::uint64_t table = optional + optionalSize;
  // The whole section table must lie inside the file; the product is taken in 64 bits because
  // kSectionHeader is 64-bit.
  if (sections == 0 || table > f.size() || sections * kSectionHeader > f.size() - table)
    return false;
  for (std::uint64_t i = 0; i < sections; ++i) {
    std::uint32_t rawSize = 0, rawOffset = 0;
    const std::uint64_t at = table + i * kSectionHeader;
    if (!f.u32(at + 16, rawSize) || !f.u32(at + 20, rawOffset)) return false;
    // A zero raw offset means the section has no data in the file, so only sections with file data
    // are bounded.
    if (rawOffset != 0 && std::uint64_t(rawOffset) + rawSize > f.size()) return false;
  }
  return true;
}

}  // namespace

bool validPEExecutable(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO or device; fstat on the same descriptor then
  // rejects anything that is not a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info {};
  const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                  validImage(image(fd, static_cast<std::uint64_t>(info.st_size)));
  ::close(fd);
  return ok;
}

}  // namespace korvex::ppk
