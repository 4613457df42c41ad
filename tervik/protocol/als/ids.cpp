#include "tervik/protocol/als/ids.h"

#include <array>
#include <utility>

namespace tervik::als {
namespace {

struct NamedID {
  std::uint16_t id;
  std::string_view name;
};

constexpr std::array<std::pair<std::string_view, std::uint16_t>, 9> nmeaUnified{{
    {"GGA", 0xF000}, {"GLL", 0xF001}, {"GSA", 0xF002}, {"GSV", 0xF004}, {"RMC", 0xF005},
    {"VTG", 0xF006}, {"ZDA", 0xF007}, {"GST", 0xF008}, {"TXT", 0xF020},
}};

// 1094 maps to 0xF858, not to the 0xF85E the numbering pattern would give: the receiver's own
// table says so and configuration commands must use its value.
constexpr std::array<std::pair<int, std::uint16_t>, 19> rtcmUnified{{
    {1005, 0xF805}, {1006, 0xF806}, {1019, 0xF813}, {1020, 0xF814}, {1033, 0xF821},
    {1042, 0xF82A}, {1044, 0xF82C}, {1045, 0xF82D}, {1046, 0xF82E}, {1074, 0xF84A},
    {1077, 0xF84D}, {1084, 0xF854}, {1087, 0xF857}, {1094, 0xF858}, {1097, 0xF861},
    {1114, 0xF872}, {1117, 0xF875}, {1124, 0xF87C}, {1127, 0xF87F},
}};

constexpr std::array<NamedID, 61> idNames{{
    {0x0600, "CFG_PRT"},      {0x0601, "CFG_MSG"},        {0x0607, "CFG_PPS"},
    {0x0609, "CFG_SAVE"},     {0x060A, "CFG_DOP"},        {0x060B, "CFG_ELEV"},
    {0x060C, "CFG_NAVSAT"},   {0x060D, "CFG_HEIGHT"},     {0x060E, "CFG_SBAS"},
    {0x060F, "CFG_SPDHOLD"},  {0x0612, "CFG_SURVEY"},     {0x0614, "CFG_FIXEDECEF"},
    {0x0623, "CFG_FIXEDLLAX"}, {0x0624, "CFG_FIXEDECEFX"}, {0x0640, "CFG_SIMPLERST"},
    {0x0643, "CFG_NMEAVER"},  {0x0644, "CFG_PWRCTL2"},    {0x0101, "NAV_POSECEF"},
    {0x0102, "NAV_POSLLH"},   {0x0104, "NAV_DOP"},        {0x0105, "NAV_TIME"},
    {0x0122, "NAV_CLOCK"},    {0x0130, "NAV_SVINFO"},     {0x0121, "MSG_NAV_UTCTIME"},
    {0x01C2, "MSG_NAV_PVT"},  {0x0210, "MSG_L6FRAME"},    {0x0500, "ACK_NACK"},
    {0x0501, "ACK_ACK"},      {0x0A04, "MON_VER"},        {0x0A05, "MON_INFO"},
    {0x0B01, "AID_INI"},      {0x0B32, "AID_EPH_GPS"},    {0x0B33, "AID_EPH_BD"},
    {0xF000, "NMEA_GGA"},     {0xF001, "NMEA_GLL"},       {0xF002, "NMEA_GSA"},
    {0xF004, "NMEA_GSV"},     {0xF005, "NMEA_RMC"},       {0xF006, "NMEA_VTG"},
    {0xF007, "NMEA_ZDA"},     {0xF008, "NMEA_GST"},       {0xF020, "NMEA_TXT"},
    {0xF805, "RTCM_1005"},    {0xF806, "RTCM_1006"},      {0xF813, "RTCM_1019"},
    {0xF814, "RTCM_1020"},    {0xF821, "RTCM_1033"},      {0xF82A, "RTCM_1042"},
    {0xF82C, "RTCM_1044"},    {0xF82D, "RTCM_1045"},      {0xF82E, "RTCM_1046"},
    {0xF84A, "RTCM_1074"},    {0xF84D, "RTCM_1077"},      {0xF854, "RTCM_1084"},
    {0xF857, "RTCM_1087"},    {0xF858, "RTCM_1094"},      {0xF861, "RTCM_1097"},
    {0xF872, "RTCM_1114"},    {0xF875, "RTCM_1117"},      {0xF87C, "RTCM_1124"},
    {0xF87F, "RTCM_1127"},
}};

}  // namespace

std::optional<std::uint16_t> UnifiedNMEA(std::string_view sentenceType) {
  for (const auto& [type, id] : nmeaUnified) {
    if (type == sentenceType) return id;
  }
  return std::nullopt;
}

std::optional<std::uint16_t> UnifiedRTCM(int messageNumber) {
  for (const auto& [number, id] : rtcmUnified) {
    if (number == messageNumber) return id;
  }
  return std::nullopt;
}

std::string_view Name(std::uint16_t id) {
  for (const auto& entry : idNames) {
    if (entry.id == id) return entry.name;
  }
  return {};
}

}  // namespace tervik::als
