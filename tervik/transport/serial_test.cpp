/*
 * Exercises POSIX serial ports over two kinds of pseudo-terminal. A pair joined by socat runs the
 * shared cases from serial_cases.h, plus a far end that vanishes. A pty whose master the test
 * holds lets each case read back, with TCGETS2, the termios2 settings the port applied.
 * OpenSerial's refusals are checked by their exact error text. The socat fixture opens each side
 * at 115200 with a given read time-out; the pty fixture opens at 9600 and closes the port before
 * the master.
 */
#include "tervik/transport/serial.h"

// termios2, to read back what reached the driver; <termios.h> must stay out of this file.
#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "tervik/transport/errors.h"
#include "tervik/transport/serial_cases.h"
#include "tervik/transport/test_io.h"
#include "tests/support/socat_pty.h"

namespace tervik::transport {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::ReadAtLeast;
using testing::ToBytes;
using Clock = std::chrono::steady_clock;

// Two pseudo-terminals joined by socat, reachable as links a_ and b_: a null modem cable between
// two serial ports.
class SocatPair : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without both pty names nothing else in the fixture can run, so the test stops here.
    ASSERT_TRUE(cable_.Ready()) << "socat did not create its ptys";
    a_ = cable_.A();
    b_ = cable_.B();
  }

  void KillSocat() { cable_.Cut(); }

  // After recording a failure this returns null, so callers assert on the pointer.
  std::unique_ptr<SerialPort> Open(const std::string& device, Duration timeout = 100ms) {
    auto port = OpenSerial({.Device = device, .BaudRate = 115200, .ReadTimeout = timeout});
    EXPECT_TRUE(port) << port.error().Text();
    return port ? std::move(*port) : nullptr;
  }

  korvex::testing::SocatPty cable_;
  std::string a_, b_;
};

TEST_F(SocatPair, CarriesBytesBothWays) {
  auto a = Open(a_), b = Open(b_);
  ASSERT_TRUE(a && b);
  // 1 MiB is far more than a pty's buffers hold, so the writer must wait for the reader.
  testing::ExpectCarriesBytesBothWays(*a, *b, 1 << 20);
}

TEST_F(SocatPair, SilentLineGivesEmptyReadsAfterTheTimeout) {
  auto a = Open(a_);
  ASSERT_TRUE(a);
  testing::ExpectSilentLineGivesEmptyReads(*a);
}

TEST_F(SocatPair, CloseWakesABlockedRead) {
  auto a = Open(a_);
  ASSERT_TRUE(a);
  testing::ExpectCloseWakesABlockedRead(*a);
}

TEST_F(SocatPair, VanishedFarEndEndsReading) {
  auto a = Open(a_);
  ASSERT_TRUE(a);
  // Once the cable is cut, reads must end with an error or end of stream within 5 s, instead of
  // returning nothing at every 100 ms time-out.
  KillSocat();
  auto got = ReadAtLeast(*a, 1, 5s);
  EXPECT_FALSE(got.timedOut) << "reads went on returning nothing";
  EXPECT_TRUE(got.data.empty());
  EXPECT_TRUE(got.err) << "the read should fail or report the end of the stream";
}

TEST(OpenSerial, RefusesWhatItCannotOpen) {
  // The expected text is errno's message after the "open <device>" prefix.
  auto missing = OpenSerial({.Device = "/dev/korvex-no-such-port", .BaudRate = 9600});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "open /dev/korvex-no-such-port: no such file or directory");

  for (const SerialOptions& bad : {SerialOptions{.Device = "", .BaudRate = 9600},
                                   SerialOptions{.Device = "/dev/null", .BaudRate = 0}}) {
    auto port = OpenSerial(bad);
    ASSERT_FALSE(port);
    EXPECT_EQ(port.error().Text(), "device and positive baud rate required");
  }

  // Not a terminal: refused before any setting is made.
  auto notTTY = OpenSerial({.Device = "/dev/null", .BaudRate = 9600});
  ASSERT_FALSE(notTTY);
  // /dev/null opens, but TIOCEXCL in prepare fails with ENOTTY, so the descriptor is closed again
  // and the open is refused.
  EXPECT_EQ(notTTY.error().Text(), "open /dev/null: inappropriate ioctl for device");
}

// A pseudo-terminal whose master side the test holds: the port under test opens the other side,
// and the master reads back the settings that side received.
class PtyPort : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    char name[64];
    ASSERT_EQ(::ptsname_r(master_, name, sizeof name), 0);
    // The port opens the slave by name, and the master stays with the test for reading settings.
    auto port = OpenSerial({.Device = name, .BaudRate = 9600});
    ASSERT_TRUE(port) << port.error().Text();
    port_ = std::move(*port);
  }

  void TearDown() override {
    if (port_) {
      EXPECT_FALSE(port_->Close());
    }
    if (master_ >= 0) ::close(master_);
  }

  termios2 Settings() const {
    termios2 t{};
    EXPECT_EQ(::ioctl(master_, TCGETS2, &t), 0);
    return t;
  }

  int master_ = -1;
  std::unique_ptr<SerialPort> port_;
};

TEST_F(PtyPort, OpensRawAtTheRequestedRate) {
  termios2 t = Settings();
  EXPECT_EQ(t.c_ospeed, 9600u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON), 0u);
}

TEST_F(PtyPort, AcceptsAnyBaudRate) {
  // 123456 is not among the fixed B-constants and 1 bps is the extreme low end; CBAUD holding
  // BOTHER shows the rate was passed as a number.
  for (int baud : {4'000'000, 123456, 1}) {
    ASSERT_FALSE(port_->SetMode({.BaudRate = baud})) << baud;
    termios2 t = Settings();
    EXPECT_EQ(t.c_ospeed, static_cast<speed_t>(baud));
    EXPECT_EQ(t.c_cflag & CBAUD, static_cast<tcflag_t>(BOTHER));
  }
}

TEST_F(PtyPort, LineSettings) {
  for (int dataBits = 5; dataBits <= 8; ++dataBits) {
    for (Parity parity : {Parity::None, Parity::Odd, Parity::Even, Parity::Mark, Parity::Space}) {
      for (StopBits stop : {StopBits::One, StopBits::Two}) {
        // Every pairing of data size, parity and stop bits that termios2 can express must be
        // accepted: 4 × 5 × 2 = 40 modes.
        EXPECT_FALSE(port_->SetMode({115200, dataBits, parity, stop}))
            << dataBits << " " << int(parity) << " " << int(stop);
      }
      // 1.5 stop bits is refused for each of the 20 data-bit and parity pairs.
      Error err = port_->SetMode({115200, dataBits, parity, StopBits::OnePointFive});
      EXPECT_EQ(err.Text(), "1.5 stop bits are not supported on this platform");
    }
  }
  // encodeMode refuses these values before TCSETS2, so the last accepted rate, 115200 from the
  // loop, stays in effect.
  EXPECT_EQ(port_->SetMode({.BaudRate = 9600, .DataBits = 9}).Text(), "invalid data bits 9");
  EXPECT_EQ(port_->SetMode({.BaudRate = 9600, .DataBits = 4}).Text(), "invalid data bits 4");
  EXPECT_EQ(port_->SetMode({.BaudRate = 0}).Text(), "invalid baud rate 0");
  // A refused mode leaves the port as it was.
  EXPECT_EQ(Settings().c_ospeed, 115200u);
  // The pty refuses modem-line requests, and the port accepts and ignores them.
  EXPECT_FALSE(port_->SetDTR(true));
  EXPECT_FALSE(port_->SetRTS(true));
}

TEST_F(PtyPort, CloseWakesABlockedWrite) {
  // Nobody reads the master, so the write fills the pty and waits.
  Bytes big(4 << 20, 'x');
  IOResult r;
  std::jthread writer([&] { r = port_->Write(big); });
  // This gives the writer time to fill the pty and block before Close.
  std::this_thread::sleep_for(100ms);
  const auto start = Clock::now();
  EXPECT_FALSE(port_->Close());
  writer.join();
  EXPECT_LT(Clock::now() - start, 5s);
  EXPECT_TRUE(Is(r.err, ErrClosed)) << r.err.Text();
  // Part of the data may have entered the pty before it filled, but never all of it.
  EXPECT_LT(r.n, big.size());
}

}  // namespace
}  // namespace tervik::transport
