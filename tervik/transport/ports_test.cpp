/*
 * Checks the COM-name rule on both sides of its boundary, and that this machine's real port list
 * gives names under the platform's device directory.
 */
#include "tervik/transport/ports.h"

#include <gtest/gtest.h>

#include "tervik/transport/platform.h"

namespace tervik::transport {
namespace {

TEST(Ports, COMNameRule) {
  for (const char* keep : {"COM1", "com10", "Com3", "COMX"}) {
    EXPECT_TRUE(detail::isCOMPortName(keep)) << keep;
  }
  // "/dev/COM1" shows that only the start of the name counts.
  for (const char* drop : {"/dev/ttyS0", "CO", "", "xCOM1", "/dev/COM1"}) {
    EXPECT_FALSE(detail::isCOMPortName(drop)) << drop;
  }
}

TEST(Ports, ListsDevicePaths) {
  auto ports = ListPorts();
  ASSERT_TRUE(ports) << ports.error().Text();
  for (const std::string& name : *ports) {
    // On Windows the directory is empty, so every name passes here; the COM filter is covered by
    // the first test.
    EXPECT_TRUE(name.starts_with(kSerialDeviceDir)) << name;
  }
}

}  // namespace
}  // namespace tervik::transport
