// The Win32 serial ports against a null-modem pair named in KORVEX_SERIAL_PAIR ("COM5:COM6"):
// under Wine, two COM names that the test stage links to the two ends of a socat pty pair, so
// these run against real pseudo-terminals; on Windows, a com0com pair or a cable.
#include "tervik/transport/serial.h"

#include <chrono>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tervik/base/os_error.h"
#include "tervik/transport/ports.h"
#include "tervik/transport/serial_cases.h"

namespace tervik::transport {
namespace {

using namespace std::chrono_literals;

class PortPair : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* pair = std::getenv("KORVEX_SERIAL_PAIR");
    const std::string text = pair != nullptr ? pair : "";
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) GTEST_SKIP() << "KORVEX_SERIAL_PAIR (COMa:COMb) is not set";
    a_ = text.substr(0, colon);
    b_ = text.substr(colon + 1);
  }

  std::unique_ptr<SerialPort> Open(const std::string& device, Duration timeout = 100ms) {
    auto port = OpenSerial({.Device = device, .BaudRate = 115200, .ReadTimeout = timeout});
    EXPECT_TRUE(port) << port.error().Text();
    return port ? std::move(*port) : nullptr;
  }

  std::string a_, b_;
};

TEST_F(PortPair, CarriesBytesBothWaysAndTakesLineSettings) {
  auto a = Open(a_), b = Open(b_);
  ASSERT_TRUE(a && b);
  testing::ExpectCarriesBytesBothWays(*a, *b, 256 << 10);

  for (const Mode& mode : {Mode{.BaudRate = 9600, .DataBits = 7, .Parity = Parity::Even,
                                .StopBits = StopBits::Two},
                           Mode{.BaudRate = 123456, .DataBits = 8, .Parity = Parity::Odd}}) {
    EXPECT_FALSE(a->SetMode(mode)) << mode.BaudRate;
  }
  EXPECT_EQ(a->SetMode(Mode{.BaudRate = 9600, .DataBits = 9}).Text(), "invalid data bits 9");
  EXPECT_EQ(a->SetMode(Mode{.BaudRate = 0}).Text(), "invalid baud rate 0");
  // A pseudo-terminal has no modem lines and ignores them.
  EXPECT_FALSE(a->SetDTR(true));
  EXPECT_FALSE(a->SetRTS(true));
  EXPECT_FALSE(a->SetMode(Mode{.BaudRate = 115200}));
}

TEST_F(PortPair, SilentLineGivesEmptyReadsAndCloseWakesABlockedRead) {
  auto a = Open(a_);
  ASSERT_TRUE(a);
  testing::ExpectSilentLineGivesEmptyReads(*a);
  testing::ExpectCloseWakesABlockedRead(*a);
}

TEST(OpenSerial, RefusesWhatItCannotOpen) {
  auto missing = OpenSerial({.Device = "COM250", .BaudRate = 9600});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(Is(missing.error(), ErrNotExist)) << missing.error().Text();
  EXPECT_TRUE(missing.error().Text().starts_with("open COM250: ")) << missing.error().Text();

  auto empty = OpenSerial({.Device = "", .BaudRate = 9600});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Text(), "device and positive baud rate required");
}

TEST(ListPorts, OnlyCOMNames) {
  auto ports = ListPorts();
  ASSERT_TRUE(ports) << ports.error().Text();
  for (const std::string& name : *ports) EXPECT_TRUE(detail::isCOMPortName(name)) << name;
}

}  // namespace
}  // namespace tervik::transport
