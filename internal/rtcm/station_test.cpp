#include "internal/rtcm/station.h"

#include <gtest/gtest.h>

#include "internal/rtcm/gnss.h"
#include "internal/rtcm/test_messages.h"

namespace korvex::rtcm {
namespace {

using testing::BitWriter;
using testing::MessageOf;

std::uint64_t twos(std::int64_t v, int width) { return static_cast<std::uint64_t>(v) & ((1ull << width) - 1); }

BitWriter coordinates(int type, std::int64_t x, std::int64_t y, std::int64_t z, int height = 0) {
  BitWriter w;
  w.put(static_cast<std::uint64_t>(type), 12).put(2003, 12).put(14, 6).put(1, 1).put(0, 1).put(1, 1).put(1, 1);
  w.put(twos(x, 38), 38).put(1, 1).put(0, 1).put(twos(y, 38), 38).put(0, 2).put(twos(z, 38), 38);
  if (type == 1006) w.put(static_cast<std::uint64_t>(height), 16);
  return w;
}

TEST(Station, CoordinatesAndTextForms) {
  const auto msg = MessageOf(coordinates(1005, 38119656701, -1758000708, 50936155606));
  ASSERT_EQ(msg.Data.size(), 25u);
  auto s = decodeStationCoordinates(msg);
  ASSERT_TRUE(s) << s.error().Text();
  EXPECT_EQ(s->StationID, 2003);
  EXPECT_EQ(s->ITRF, 14);
  EXPECT_TRUE(s->GPS);
  EXPECT_FALSE(s->GLONASS);
  EXPECT_TRUE(s->Galileo);
  EXPECT_TRUE(s->ReferencePoint);
  EXPECT_TRUE(s->SingleReceiver);
  EXPECT_DOUBLE_EQ(s->X, 3811965.6701);
  EXPECT_DOUBLE_EQ(s->Y, -175800.0708);
  EXPECT_DOUBLE_EQ(s->Z, 5093615.5606);
  const LatLonHeight llh = EcefToLla(s->X, s->Y, s->Z);
  EXPECT_EQ(s->Lat, llh.Lat);
  EXPECT_EQ(s->Lon, llh.Lon);
  EXPECT_EQ(s->Alt, llh.Alt);
  EXPECT_EQ(s->String(), fmt::format("Station 2003, Lat={:.8f}, Lon={:.8f}, Alt={:.3f}", llh.Lat, llh.Lon, llh.Alt));

  auto alt = decodeStationCoordinatesAlt(MessageOf(coordinates(1006, 1, 2, -3, 15000)));
  ASSERT_TRUE(alt);
  EXPECT_DOUBLE_EQ(alt->Z, -0.0003);
  EXPECT_DOUBLE_EQ(alt->AntennaHeight, 1.5);
  EXPECT_TRUE(alt->String().ends_with(", AntH=1.500"));
}

TEST(Station, WrongNumbersAndShortFrames) {
  struct Case {
    int type;
    std::string wrongNumber, tooShort;
    std::function<tervik::Error(const tervik::rtcm::RTCMMessage&)> decode;
  };
  auto err = [](auto r) { return r ? tervik::Error() : r.error(); };
  const Case cases[] = {
      {1005, "not a station coordinates message", "message too short for station coordinates",
       [&](const auto& m) { return err(decodeStationCoordinates(m)); }},
      {1006, "not a station coordinates with height message", "message too short for station coordinates",
       [&](const auto& m) { return err(decodeStationCoordinatesAlt(m)); }},
      {1007, "not an antenna descriptor message", "message too short for antenna descriptor",
       [&](const auto& m) { return err(decodeAntennaDescriptor(m)); }},
      {1008, "not an antenna descriptor and serial number message", "message too short for antenna descriptor",
       [&](const auto& m) { return err(decodeAntennaDescriptorSerial(m)); }},
      {1033, "not a receiver info message", "message too short for receiver info",
       [&](const auto& m) { return err(decodeReceiverInfo(m)); }},
  };
  for (const Case& c : cases) {
    auto msg = MessageOf(coordinates(c.type, 0, 0, 0));
    EXPECT_FALSE(c.decode(msg)) << c.type;
    msg.Data.resize(9);
    EXPECT_EQ(c.decode(msg).Text(), c.tooShort) << c.type;
    msg.Type = 1004;
    EXPECT_EQ(c.decode(msg).Text(), c.wrongNumber) << c.type;
  }
}

TEST(Station, DescriptorsFromARealStream) {
  for (const auto& msg : testing::CaptureMessages("pyrtcm_NTRIP-USCL00CHL0.log")) {
    if (msg.Type == 1007) {
      auto a = decodeAntennaDescriptor(msg);
      ASSERT_TRUE(a);
      EXPECT_EQ(a->AntennaType, "SEPCHOKE_B3E6   SPKE");
    } else if (msg.Type == 1008) {
      auto a = decodeAntennaDescriptorSerial(msg);
      ASSERT_TRUE(a);
      EXPECT_EQ(a->AntennaType, "SEPCHOKE_B3E6   SPKE");
      EXPECT_FALSE(a->AntennaSerial.empty());
    } else if (msg.Type == 1033) {
      auto r = decodeReceiverInfo(msg);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->AntennaType, "SEPCHOKE_B3E6   SPKE");
      EXPECT_EQ(r->ReceiverType, "SEPT POLARX5");
      EXPECT_EQ(r->ReceiverFirmware, "5.5.0");
    }
  }
}

TEST(Station, TextsStopAtTheEndOfTheFrame) {
  BitWriter w;
  w.put(1007, 12).put(1, 12).put(200, 8);  // announces 200 characters
  for (char c : std::string("ABC")) w.put(static_cast<std::uint8_t>(c), 8);
  auto msg = MessageOf(w);
  msg.Data.resize(msg.Data.size() - 3);  // no CRC bytes: the frame ends after "ABC"
  msg.Data.push_back(0);                 // one more byte to pass the length check
  msg.Data.push_back(0);
  auto a = decodeAntennaDescriptor(msg);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->AntennaType, std::string("ABC\0\0", 5));
}

}  // namespace
}  // namespace korvex::rtcm
