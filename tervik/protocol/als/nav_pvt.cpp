#include "tervik/protocol/als/nav_pvt.h"

namespace tervik::als {
namespace {

std::uint32_t u32(std::span<const std::uint8_t> p, std::size_t at) {
  return static_cast<std::uint32_t>(p[at]) | static_cast<std::uint32_t>(p[at + 1]) << 8 |
         static_cast<std::uint32_t>(p[at + 2]) << 16 | static_cast<std::uint32_t>(p[at + 3]) << 24;
}
std::int32_t i32(std::span<const std::uint8_t> p, std::size_t at) { return static_cast<std::int32_t>(u32(p, at)); }
std::uint16_t u16(std::span<const std::uint8_t> p, std::size_t at) {
  return static_cast<std::uint16_t>(p[at] | p[at + 1] << 8);
}

}  // namespace

std::string NavPVT::FixTypeName() const {
  switch (FixType) {
    case 0: return "NoFix";
    case 1: return "DR";
    case 2: return "2D";
    case 3: return "3D";
    case 4: return "GNSS+DR";
    case 5: return "TimeOnly";
    default: return "Fix(" + std::to_string(FixType) + ")";
  }
}

Result<NavPVT> DecodeNavPVT(std::span<const std::uint8_t> p) {
  if (p.size() < NavPVTLen) {
    return Fail(Errorf("ALS NAV-PVT payload too short: got {}, need {}", p.size(), NavPVTLen));
  }
  NavPVT v;
  v.ITOW = u32(p, 0);
  v.Year = u16(p, 4);
  v.Month = p[6];
  v.Day = p[7];
  v.Hour = p[8];
  v.Min = p[9];
  v.Sec = p[10];
  v.Valid = p[11];
  v.TAcc = u32(p, 12);
  v.Nano = i32(p, 16);
  v.FixType = p[20];
  v.Flags = p[21];
  v.NumSV = p[22];
  v.Lon = i32(p, 23) * 1e-7;
  v.Lat = i32(p, 27) * 1e-7;
  v.Height = i32(p, 31) * 0.001;
  v.HMSL = i32(p, 35) * 0.001;
  v.HAcc = u32(p, 39) * 0.001;
  v.VAcc = u32(p, 43) * 0.001;
  v.VelN = i32(p, 47);
  v.VelE = i32(p, 51);
  v.VelD = i32(p, 55);
  v.GSpeed = i32(p, 59);
  v.SAcc = u16(p, 63) * 0.01;
  v.HeadAcc = u32(p, 67) * 1e-5;
  v.PDOP = u16(p, 71) * 0.01;
  v.HeadMot = i32(p, 73) * 1e-5;
  return v;
}

}  // namespace tervik::als
