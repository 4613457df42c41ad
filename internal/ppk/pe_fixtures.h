// Hand-made minimal Windows images for the tests of the PE check and the tool archive: a DOS
// header pointing at a PE header, an optional header that holds only its magic, and sections of
// zero bytes.
#pragma once

#include <cstdint>
#include <string>

namespace korvex::ppk::testing {

struct peImage {
  std::uint16_t machine = 0x014c;          // x86
  std::uint16_t magic = 0x10b;             // PE32
  std::uint16_t characteristics = 0x0102;  // executable image, 32-bit machine
  std::uint16_t sections = 1;
  std::uint32_t rawSize = 0x200;  // of each section
  std::uint32_t cut = 0;          // bytes dropped from the end
};

inline std::string minimalPE(const peImage& pe = {}) {
  std::string out(0x200, '\0');
  auto put16 = [&](std::size_t at, std::uint16_t v) {
    out[at] = static_cast<char>(v & 0xff);
    out[at + 1] = static_cast<char>(v >> 8);
  };
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    put16(at, static_cast<std::uint16_t>(v & 0xffff));
    put16(at + 2, static_cast<std::uint16_t>(v >> 16));
  };
  out[0] = 'M';
  out[1] = 'Z';
  put32(0x3c, 0x40);
  out.replace(0x40, 4, std::string("PE\0\0", 4));
  const std::size_t coff = 0x44;
  const std::uint16_t optionalSize = pe.magic == 0x20b ? 0xf0 : 0xe0;
  put16(coff, pe.machine);
  put16(coff + 2, pe.sections);
  put16(coff + 16, optionalSize);
  put16(coff + 18, pe.characteristics);
  put16(coff + 20, pe.magic);
  const std::size_t table = coff + 20 + optionalSize;
  for (std::uint16_t i = 0; i < pe.sections; ++i) {
    const std::size_t at = table + 40u * i;
    out.replace(at, 5, ".text");
    put32(at + 16, pe.rawSize);
    put32(at + 20, 0x200 + pe.rawSize * i);
  }
  out += std::string(std::size_t(pe.rawSize) * pe.sections, '\0');
  out.resize(out.size() - pe.cut);
  return out;
}

}  // namespace korvex::ppk::testing
