#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <vector>

#include "internal/ppk/rtklib_tools.h"

namespace korvex::ppk {
namespace {

// Closes a descriptor when it goes out of scope.
struct openFile {
  int fd;
  ~openFile() {
    if (fd >= 0) ::close(fd);
  }
};

bool readAt(int fd, void* into, std::size_t size, std::uint64_t offset) {
  auto* out = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
    if (n <= 0) return false;
    out += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// What this machine runs: the class, byte order and machine of this program's own image.
struct machine {
  unsigned char elfClass = 0, data = 0;
  std::uint16_t type = 0;
};

std::optional<machine> ownMachine() {
  static const std::optional<machine> own = []() -> std::optional<machine> {
    openFile self{::open("/proc/self/exe", O_RDONLY | O_CLOEXEC)};
    unsigned char ident[EI_NIDENT + 4];
    if (self.fd < 0 || !readAt(self.fd, ident, sizeof ident, 0)) return std::nullopt;
    std::uint16_t type;
    std::memcpy(&type, ident + EI_NIDENT + 2, sizeof type);  // e_machine follows e_type
    return machine{ident[EI_CLASS], ident[EI_DATA], type};
  }();
  return own;
}

bool within(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
  return offset <= fileSize && size <= fileSize - offset;
}

template <typename Ehdr, typename Phdr>
bool validImage(int fd, std::uint64_t fileSize, const machine& own) {
  Ehdr header;
  if (!readAt(fd, &header, sizeof header, 0)) return false;
  if (header.e_version != EV_CURRENT || header.e_machine != own.type) return false;
  if (header.e_type != ET_EXEC && header.e_type != ET_DYN) return false;
  if (header.e_phentsize != sizeof(Phdr) || header.e_phnum == 0 ||
      !within(header.e_phoff, std::uint64_t(header.e_phnum) * sizeof(Phdr), fileSize)) {
    return false;
  }
  std::vector<Phdr> program(header.e_phnum);
  if (!readAt(fd, program.data(), program.size() * sizeof(Phdr), header.e_phoff)) return false;
  bool interpreter = false;
  for (const Phdr& p : program) {
    if (!within(p.p_offset, p.p_filesz, fileSize)) return false;
    if (p.p_type == PT_INTERP) interpreter = true;
  }
  // A shared library is ET_DYN too; only one with a program interpreter can be started.
  return header.e_type == ET_EXEC || interpreter;
}

}  // namespace

bool validELFExecutable(const std::string& path) {
  const std::optional<machine> own = ownMachine();
  if (!own) return false;
  openFile file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  struct stat info {};
  if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  unsigned char ident[EI_NIDENT];
  if (!readAt(file.fd, ident, sizeof ident, 0)) return false;
  if (std::memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_CLASS] != own->elfClass ||
      ident[EI_DATA] != own->data) {
    return false;
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (own->elfClass == ELFCLASS64) return validImage<Elf64_Ehdr, Elf64_Phdr>(file.fd, size, *own);
  return validImage<Elf32_Ehdr, Elf32_Phdr>(file.fd, size, *own);
}

}  // namespace korvex::ppk
