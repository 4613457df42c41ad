#include "internal/source/message_config.h"

#include <gtest/gtest.h>

#include "tervik/protocol/als/ids.h"

namespace korvex::source {
namespace {

using tervik::receiver::MessageTypeInfo;
using tervik::receiver::Protocol;

MessageTypeInfo seen(Protocol p, std::uint16_t id) {
  MessageTypeInfo t;
  t.Protocol = p;
  t.Known = true;
  t.ID = id;
  return t;
}

TEST(MessageConfigTest, DefinitionsMatchTheReceiverIdentifiers) {
  const auto defs = MessageDefinitions();
  ASSERT_EQ(defs.size(), 15u);
  for (const auto& d : defs) {
    if (d.Name.size() == 3) {
      EXPECT_EQ(tervik::als::UnifiedNMEA(d.Name), d.ID) << d.Name;
    } else if (d.Name != "1046") {
      EXPECT_EQ(tervik::als::UnifiedRTCM(std::stoi(d.Name)), d.ID) << d.Name;
    }
  }
  EXPECT_EQ(defs[2].Period, 2);  // GSV
}

TEST(MessageConfigTest, Observed) {
  EXPECT_EQ(ObservedMessages({seen(Protocol::NMEA, 0xF000), seen(Protocol::RTCM, 0xF84D)}),
            (std::set<std::string>{"GGA", "1077"}));
  // Both Galileo ephemeris identifiers mark the 1046 definition.
  EXPECT_EQ(ObservedMessages({seen(Protocol::RTCM, 0xF82E)}), (std::set<std::string>{"1046"}));
  EXPECT_EQ(ObservedMessages({seen(Protocol::RTCM, *tervik::als::UnifiedRTCM(1045))}),
            (std::set<std::string>{"1046"}));
  // The protocol must fit the identifier, and unknown types never count.
  MessageTypeInfo unknown = seen(Protocol::NMEA, 0xF000);
  unknown.Known = false;
  EXPECT_TRUE(ObservedMessages({seen(Protocol::RTCM, 0xF000), unknown}).empty());
}

}  // namespace
}  // namespace korvex::source
