#include "internal/rtcm/bitfields.h"

namespace korvex::rtcm {
namespace {

std::int64_t signExtend(std::uint64_t value, int len) {
  if (len >= 64) return static_cast<std::int64_t>(value);
  const std::uint64_t sign = std::uint64_t{1} << (len - 1);
  return static_cast<std::int64_t>((value ^ sign) - sign);
}

}  // namespace

std::uint64_t GetBitU64(std::span<const std::uint8_t> bytes, std::size_t pos, int len) {
  if (len > 64 || !FieldInside(bytes, pos, len)) return 0;
  return tervik::rtcm::GetBitU64(bytes, pos, len);
}

std::int64_t GetBits64(std::span<const std::uint8_t> bytes, std::size_t pos, int len) {
  if (len > 64 || !FieldInside(bytes, pos, len)) return 0;
  return signExtend(tervik::rtcm::GetBitU64(bytes, pos, len), len);
}

std::int64_t GetBitsU(std::span<const std::uint8_t> bytes, std::size_t pos, int len) {
  if (len > 32 || !FieldInside(bytes, pos, len)) return 0;
  return signExtend(tervik::rtcm::GetBitU(bytes, pos, len), len);
}

std::int64_t GetBitsSignMagnitude(std::span<const std::uint8_t> bytes, std::size_t pos, int len) {
  if (len < 2 || len > 33 || !FieldInside(bytes, pos, len)) return 0;
  const auto magnitude = static_cast<std::int64_t>(GetBitU(bytes, pos + 1, len - 1));
  return GetBitU(bytes, pos, 1) ? -magnitude : magnitude;
}

}  // namespace korvex::rtcm
