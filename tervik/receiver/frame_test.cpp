/*
 * Table tests for IdentifyFrame and FrameType::String, plus checks that the unified-identifier
 * name table spells out the numbers it maps.
 */
#include "tervik/receiver/frame.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tervik/protocol/als/ids.h"
#include "tervik/receiver/test_frames.h"

namespace tervik::receiver {
namespace {

using testing::NMEALine;
using testing::ToBytes;

// Sets only what IdentifyFrame reads for NMEA: the protocol and the raw line in Data.
Frame nmeaFrame(const std::string& line) {
  Frame f;
  f.Protocol = Protocol::NMEA;
  f.Data = ToBytes(line);
  return f;
}

// For RTCM, ALS and other protocols IdentifyFrame reads only the protocol and ID, so Data stays
// empty.
Frame numbered(Protocol p, std::uint16_t id) {
  Frame f;
  f.Protocol = p;
  f.ID = id;
  return f;
}

TEST(IdentifyFrame, TypesAndLabels) {
  struct Case {
    Frame frame;
    FrameType want;
    std::string label;
  };
  // The hand-written "$GPGGA,1*00" line is rejected by the sentence parser and falls back to "NMEA
  // ?". The ALS ID without a name gets the hex label, and an Any frame gets an empty type.
  const std::vector<Case> cases = {
      {nmeaFrame(NMEALine("GNGGA,1,2")), {Protocol::NMEA, true, 0xF000, "NMEA_GGA"}, "BXF-NMEA_GGA"},
      {nmeaFrame(NMEALine("GPTXT,1,2")), {Protocol::NMEA, true, 0xF020, "NMEA_TXT"}, "BXF-NMEA_TXT"},
      {nmeaFrame(NMEALine("GNGNS,1,2")), {Protocol::NMEA, false, 0, "NMEA GNS"}, "NMEA GNS"},
      {nmeaFrame(NMEALine("PUBX,00,1")), {Protocol::NMEA, false, 0, "NMEA UBX"}, "NMEA UBX"},
      {nmeaFrame("$GPGGA,1*00\r\n"), {Protocol::NMEA, false, 0, "NMEA ?"}, "NMEA ?"},
      {numbered(Protocol::RTCM, 1094), {Protocol::RTCM, true, 0xF858, "RTCM_1094"}, "BXF-RTCM_1094"},
      {numbered(Protocol::RTCM, 1077), {Protocol::RTCM, true, 0xF84D, "RTCM_1077"}, "BXF-RTCM_1077"},
      {numbered(Protocol::RTCM, 1230), {Protocol::RTCM, false, 1230, "RTCM 1230"}, "RTCM 1230"},
      {numbered(Protocol::ALS, 0x01C2), {Protocol::ALS, true, 0x01C2, "MSG_NAV_PVT"}, "BXF-MSG_NAV_PVT"},
      {numbered(Protocol::ALS, 0x0A09), {Protocol::ALS, true, 0x0A09, ""}, "BXF-0x0A09"},
      {numbered(Protocol::Any, 7), {Protocol::Any, false, 0, ""}, ""},
  };
  for (const auto& c : cases) {
    FrameType got = IdentifyFrame(c.frame);
    EXPECT_EQ(got, c.want) << c.label;
    EXPECT_EQ(got.String(), c.label);
  }
}

TEST(IdentifyFrame, NameTableFollowsItsNumbering) {
  for (std::string type : {"GGA", "GLL", "GSA", "GSV", "RMC", "VTG", "ZDA", "GST", "TXT"}) {
    auto id = als::UnifiedNMEA(type);
    ASSERT_TRUE(id) << type;
    EXPECT_EQ(als::Name(*id), "NMEA_" + type);
  }
  int rtcmKnown = 0;
  // Scans RTCM numbers 1000 to 1299. Exactly 19 of them map to a unified identifier, and each name
  // must end in its own number.
  for (int n = 1000; n < 1300; ++n) {
    if (auto id = als::UnifiedRTCM(n)) {
      ++rtcmKnown;
      EXPECT_EQ(als::Name(*id), "RTCM_" + std::to_string(n));
    }
  }
  EXPECT_EQ(rtcmKnown, 19);
  // An identifier with an empty name is what leads String to the hex form.
  EXPECT_EQ(als::Name(0xF85E), "");
  EXPECT_EQ(als::Name(0x0601), "CFG_MSG");
}

}  // namespace
}  // namespace tervik::receiver
