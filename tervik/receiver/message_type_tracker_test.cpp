#include "tervik/receiver/message_type_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tervik/receiver/test_frames.h"

namespace tervik::receiver {
namespace {

using testing::NMEALine;
using testing::ToBytes;

Frame MakeFrame(Protocol protocol, std::uint16_t id, std::string_view nmeaBody = {}, Time at = {}) {
  Frame f;
  f.Protocol = protocol;
  f.ID = id;
  if (!nmeaBody.empty()) f.Data = ToBytes(NMEALine(nmeaBody));
  f.Timestamp = at;
  return f;
}
Frame NMEAFrame(std::string_view body, Time at = {}) {
  return MakeFrame(Protocol::NMEA, 0, body, at);
}
Frame RTCMFrame(std::uint16_t number) { return MakeFrame(Protocol::RTCM, number); }

TEST(MessageTypeTracker, SnapshotOrdersByProtocolThenIdentifierThenName) {
  MessageTypeTracker tracker;
  for (const Frame& f :
       {MakeFrame(Protocol::ALS, 0x0A04), RTCMFrame(1077), RTCMFrame(1230), RTCMFrame(1005),
        NMEAFrame("GNGGA,1"), NMEAFrame("GPXYZ,1"), NMEAFrame("GNGNS,1"), RTCMFrame(4094)}) {
    tracker.Update(f);
  }
  std::vector<std::string> labels;
  for (const MessageTypeInfo& info : tracker.Snapshot()) labels.push_back(info.String());
  EXPECT_EQ(labels, (std::vector<std::string>{"NMEA GNS", "NMEA XYZ", "BXF-NMEA_GGA", "RTCM 1230",
                                              "RTCM 4094", "BXF-RTCM_1005", "BXF-RTCM_1077",
                                              "BXF-MON_VER"}));
}

TEST(MessageTypeTracker, CountsPerTypeAndKeepsTheLatestTime) {
  const Time early = Time::FromUnixNano(1'000), late = Time::FromUnixNano(2'000);
  MessageTypeTracker tracker;
  tracker.Update(NMEAFrame("GPGGA,1", late));
  tracker.Update(NMEAFrame("GNGGA,2", early));  // another talker, same type; older stamp
  tracker.Update(NMEAFrame("GPGSV,1", early));

  std::vector<MessageTypeInfo> got = tracker.Snapshot();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Name, "NMEA_GGA");
  EXPECT_EQ(got[0].Count, 2u);
  EXPECT_EQ(got[0].LastSeen, late);
  EXPECT_EQ(got[1].Name, "NMEA_GSV");
  EXPECT_EQ(got[1].Count, 1u);
  EXPECT_EQ(got[1].LastSeen, early);

  got[0].Count = 99;  // a snapshot is a copy
  EXPECT_EQ(tracker.Snapshot()[0].Count, 2u);
}

}  // namespace
}  // namespace tervik::receiver
