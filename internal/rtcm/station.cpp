#include "internal/rtcm/station.h"

#include <algorithm>

#include <fmt/format.h>

#include "internal/rtcm/bitfields.h"
#include "internal/rtcm/gnss.h"

namespace korvex::rtcm {
namespace {

using tervik::Error;
using tervik::Fail;

constexpr std::size_t kMinFrame = 10;

tervik::Result<StationCoordinates> coordinates(const tervik::rtcm::RTCMMessage& msg) {
  const std::span<const std::uint8_t> d(msg.Data);
  if (d.size() < kMinFrame) return Fail(Error::New("message too short for station coordinates"));
  StationCoordinates s;
  s.StationID = msg.StationID;
  s.ITRF = static_cast<std::uint8_t>(GetBitU(d, 48, 6));
  s.GPS = GetBitU(d, 54, 1) != 0;
  s.GLONASS = GetBitU(d, 55, 1) != 0;
  s.Galileo = GetBitU(d, 56, 1) != 0;
  s.ReferencePoint = GetBitU(d, 57, 1) != 0;
  s.X = GetBits64(d, 58, 38) * 0.0001;
  s.SingleReceiver = GetBitU(d, 96, 1) != 0;
  s.Y = GetBits64(d, 98, 38) * 0.0001;
  s.Z = GetBits64(d, 138, 38) * 0.0001;
  const LatLonHeight llh = EcefToLla(s.X, s.Y, s.Z);
  s.Lat = llh.Lat;
  s.Lon = llh.Lon;
  s.Alt = llh.Alt;
  return s;
}

// A text of `count` one-byte characters at `pos`, ending early at the end of the frame.
std::string readText(std::span<const std::uint8_t> d, std::size_t pos, std::size_t count) {
  // The texts of these messages start on whole bytes; they are copied as they stand.
  if (pos % 8 == 0) {
    const std::size_t first = pos / 8;
    if (first >= d.size()) return {};
    return std::string(reinterpret_cast<const char*>(d.data()) + first, std::min(count, d.size() - first));
  }
  std::string s;
  for (std::size_t i = 0; i < count && FieldInside(d, pos + 8 * i, 8); ++i) {
    s.push_back(static_cast<char>(GetBitU(d, pos + 8 * i, 8)));
  }
  return s;
}

// A text preceded by its 8-bit character counter; moves `pos` past both.
std::string readCountedText(std::span<const std::uint8_t> d, std::size_t& pos) {
  const std::size_t count = GetBitU(d, pos, 8);
  std::string s = readText(d, pos + 8, count);
  pos += 8 + 8 * count;
  return s;
}

tervik::Result<AntennaDescriptor> antenna(const tervik::rtcm::RTCMMessage& msg, std::size_t& pos) {
  const std::span<const std::uint8_t> d(msg.Data);
  if (d.size() < kMinFrame) return Fail(Error::New("message too short for antenna descriptor"));
  AntennaDescriptor a;
  a.StationID = msg.StationID;
  pos = 48;
  a.AntennaType = readCountedText(d, pos);
  a.AntennaSetupID = static_cast<std::uint8_t>(GetBitU(d, pos, 8));
  pos += 8;
  return a;
}

}  // namespace

std::string StationCoordinates::String() const {
  return fmt::format("Station {}, Lat={:.8f}, Lon={:.8f}, Alt={:.3f}", StationID, Lat, Lon, Alt);
}

std::string StationCoordinatesAlt::String() const {
  return fmt::format("{}, AntH={:.3f}", StationCoordinates::String(), AntennaHeight);
}

tervik::Result<StationCoordinates> decodeStationCoordinates(const tervik::rtcm::RTCMMessage& msg) {
  if (msg.Type != 1005) return Fail(Error::New("not a station coordinates message"));
  return coordinates(msg);
}

tervik::Result<StationCoordinatesAlt> decodeStationCoordinatesAlt(const tervik::rtcm::RTCMMessage& msg) {
  if (msg.Type != 1006) return Fail(Error::New("not a station coordinates with height message"));
  auto base = coordinates(msg);
  if (!base) return Fail(base.error());
  StationCoordinatesAlt s;
  static_cast<StationCoordinates&>(s) = *base;
  s.AntennaHeight = GetBitU(msg.Data, 176, 16) * 0.0001;
  return s;
}

tervik::Result<AntennaDescriptor> decodeAntennaDescriptor(const tervik::rtcm::RTCMMessage& msg) {
  if (msg.Type != 1007) return Fail(Error::New("not an antenna descriptor message"));
  std::size_t pos = 0;
  return antenna(msg, pos);
}

tervik::Result<AntennaDescriptorSerial> decodeAntennaDescriptorSerial(const tervik::rtcm::RTCMMessage& msg) {
  if (msg.Type != 1008) return Fail(Error::New("not an antenna descriptor and serial number message"));
  std::size_t pos = 0;
  auto base = antenna(msg, pos);
  if (!base) return Fail(base.error());
  AntennaDescriptorSerial a;
  static_cast<AntennaDescriptor&>(a) = *base;
  a.AntennaSerial = readCountedText(msg.Data, pos);
  return a;
}

tervik::Result<ReceiverInfo> decodeReceiverInfo(const tervik::rtcm::RTCMMessage& msg) {
  if (msg.Type != 1033) return Fail(Error::New("not a receiver info message"));
  const std::span<const std::uint8_t> d(msg.Data);
  if (d.size() < kMinFrame) return Fail(Error::New("message too short for receiver info"));
  ReceiverInfo r;
  r.StationID = msg.StationID;
  std::size_t pos = 48;
  r.AntennaType = readCountedText(d, pos);
  r.AntennaSetupID = static_cast<std::uint8_t>(GetBitU(d, pos, 8));
  pos += 8;
  r.AntennaSerial = readCountedText(d, pos);
  r.ReceiverType = readCountedText(d, pos);
  r.ReceiverFirmware = readCountedText(d, pos);
  r.ReceiverSerial = readCountedText(d, pos);
  return r;
}

}  // namespace korvex::rtcm
