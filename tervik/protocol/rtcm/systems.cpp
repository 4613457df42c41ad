#include "tervik/protocol/rtcm/systems.h"

#include <span>

namespace tervik::rtcm {
namespace {

struct SlotCode {
  std::uint8_t slot;
  std::string_view code;
};

struct CodeBand {
  std::string_view code;
  std::string_view band;
};

constexpr SlotCode kGPSCodes[] = {
    {2, "1C"},  {3, "1P"},  {4, "1W"},  {8, "2C"},  {9, "2P"},  {10, "2W"}, {15, "2S"}, {16, "2L"},
    {17, "2X"}, {22, "5I"}, {23, "5Q"}, {24, "5X"}, {30, "1S"}, {31, "1L"}, {32, "1X"},
};
constexpr SlotCode kGLONASSCodes[] = {{2, "1C"}, {3, "1P"}, {8, "2C"}, {9, "2P"}};
constexpr SlotCode kGalileoCodes[] = {
    {2, "1C"},  {3, "1A"},  {4, "1B"},  {5, "1X"},  {6, "1Z"},  {8, "6C"},  {9, "6A"},
    {10, "6B"}, {11, "6X"}, {12, "6Z"}, {14, "7I"}, {15, "7Q"}, {16, "7X"}, {18, "8I"},
    {19, "8Q"}, {20, "8X"}, {22, "5I"}, {23, "5Q"}, {24, "5X"},
};
constexpr SlotCode kSBASCodes[] = {{2, "1C"}, {22, "5I"}, {23, "5Q"}, {24, "5X"}};
constexpr SlotCode kQZSSCodes[] = {
    {2, "1C"},  {9, "6S"},  {10, "6L"}, {11, "6X"}, {15, "2S"}, {16, "2L"}, {17, "2X"},
    {22, "5I"}, {23, "5Q"}, {24, "5X"}, {30, "1S"}, {31, "1L"}, {32, "1X"},
};
constexpr SlotCode kBeiDouCodes[] = {
    {2, "2I"},  {3, "2Q"},  {4, "2X"},  {8, "6I"},  {9, "6Q"},  {10, "6X"}, {14, "7I"}, {15, "7Q"},
    {16, "7X"}, {22, "5D"}, {23, "5P"}, {24, "5X"}, {30, "1D"}, {31, "1P"}, {32, "1X"},
};
constexpr SlotCode kNavICCodes[] = {{22, "5A"}};

constexpr CodeBand kGPSBands[] = {
    {"1C", "L1C"},  {"1P", "L1P"}, {"1W", "L1W"}, {"1S", "L1S"}, {"1L", "L1L"},
    {"1X", "L1X"},  {"2C", "L2C"}, {"2P", "L2P"}, {"2W", "L2W"}, {"2S", "L2CM"},
    {"2L", "L2CL"}, {"2X", "L2X"}, {"5I", "L5I"}, {"5Q", "L5Q"}, {"5X", "L5X"},
};
constexpr CodeBand kGLONASSBands[] = {{"1C", "G1C"}, {"1P", "G1P"}, {"2C", "G2C"}, {"2P", "G2P"}};
constexpr CodeBand kGalileoBands[] = {
    {"1C", "E1C"},  {"1A", "E1A"},  {"1B", "E1B"},  {"1X", "E1X"},  {"1Z", "E1Z"},
    {"5I", "E5aI"}, {"5Q", "E5aQ"}, {"5X", "E5aX"}, {"7I", "E5bI"}, {"7Q", "E5bQ"},
    {"7X", "E5bX"}, {"8I", "E5I"},  {"8Q", "E5Q"},  {"8X", "E5X"},  {"6A", "E6A"},
    {"6B", "E6B"},  {"6C", "E6C"},  {"6X", "E6X"},  {"6Z", "E6Z"},
};
constexpr CodeBand kQZSSBands[] = {
    {"1C", "L1C"}, {"1S", "L1S"}, {"1L", "L1L"}, {"1X", "L1X"}, {"2S", "L2S"},
    {"2L", "L2L"}, {"2X", "L2X"}, {"5I", "L5I"}, {"5Q", "L5Q"}, {"5X", "L5X"},
    {"6S", "L6S"}, {"6L", "L6L"}, {"6X", "L6X"},
};
constexpr CodeBand kBeiDouBands[] = {
    {"2I", "B1I"},   {"2Q", "B1Q"},  {"2X", "B1I+Q"}, {"6I", "B3I"},   {"6Q", "B3Q"},
    {"6X", "B3I+Q"}, {"7I", "B2I"},  {"7Q", "B2Q"},   {"7X", "B2I+Q"}, {"5D", "B2aD"},
    {"5P", "B2a"},   {"5X", "B2aX"}, {"1D", "B1CD"},  {"1P", "B1C"},   {"1X", "B1CX"},
};
constexpr CodeBand kNavICBands[] = {{"5A", "L5A"}};

struct SystemRow {
  System system;
  int msmBase;
  std::string_view constellation;
  std::string_view timeSystem;
  std::span<const SlotCode> codes;
  std::span<const CodeBand> bands;
};

// Indexed by GNSS ID.
constexpr SystemRow kSystems[] = {
    {System::GPS, 1070, "GPS", "GPST", kGPSCodes, kGPSBands},
    {System::GLONASS, 1080, "GLO", "GLOT", kGLONASSCodes, kGLONASSBands},
    {System::Galileo, 1090, "GAL", "GST", kGalileoCodes, kGalileoBands},
    {System::SBAS, 1100, "SBAS", "SBAST", kSBASCodes, {}},
    {System::QZSS, 1110, "QZSS", "QZSST", kQZSSCodes, kQZSSBands},
    {System::BeiDou, 1120, "BDS", "BDT", kBeiDouCodes, kBeiDouBands},
    {System::NavIC, 1130, "NavIC", "IRNST", kNavICCodes, kNavICBands},
};

const SystemRow* rowFor(System system) {
  for (const SystemRow& row : kSystems) {
    if (row.system == system) return &row;
  }
  return nullptr;
}

}  // namespace

std::uint8_t GNSSID(System system) {
  const SystemRow* row = rowFor(system);
  return row ? static_cast<std::uint8_t>(row - kSystems) : 0;
}

System SystemForGNSSID(std::uint8_t gnssID) {
  return gnssID < std::size(kSystems) ? kSystems[gnssID].system : System{0};
}

std::string_view ConstellationName(System system) {
  const SystemRow* row = rowFor(system);
  return row ? row->constellation : std::string_view();
}

std::string_view TimeSystemName(System system) {
  const SystemRow* row = rowFor(system);
  return row ? row->timeSystem : std::string_view();
}

System SystemForMessageType(int messageType) {
  for (const SystemRow& row : kSystems) {
    if (messageType > row.msmBase && messageType <= row.msmBase + 7) return row.system;
  }
  return System{0};
}

SignalDefinition SignalDefinitionFor(System system, std::uint8_t signalID) {
  SignalDefinition def{.ID = signalID, .Code = {}, .Band = {}};
  const SystemRow* row = rowFor(system);
  if (!row) return def;
  for (const SlotCode& sc : row->codes) {
    if (sc.slot != signalID) continue;
    def.Code = sc.code;
    for (const CodeBand& cb : row->bands) {
      if (cb.code == sc.code) def.Band = cb.band;
    }
    break;
  }
  return def;
}

std::string SignalCode(System system, std::uint8_t signalID) {
  return SignalDefinitionFor(system, signalID).Code;
}

}  // namespace tervik::rtcm
