// Test cases that any connected pair of serial ports must pass, whatever joins them (a socat pty
// pair on POSIX, two COM ports under Wine or on Windows), shared by the platforms' serial tests.
#pragma once

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tervik/transport/errors.h"
#include "tervik/transport/serial.h"
#include "tervik/transport/test_io.h"

namespace tervik::transport::testing {

// Bytes go both ways unchanged, and a write of `bigBytes` (more than the line buffers hold) waits
// for the reader instead of losing anything.
inline void ExpectCarriesBytesBothWays(SerialPort& a, SerialPort& b, std::size_t bigBytes) {
  Bytes hello = ToBytes("$GPTXT,01,01,02,hello*00\r\n");
  ASSERT_FALSE(a.Write(hello).err);
  auto got = ReadAtLeast(b, hello.size(), std::chrono::seconds(5));
  EXPECT_EQ(got.data, hello);

  Bytes big(bigBytes);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  IOResult written;
  std::jthread writer([&] { written = b.Write(big); });
  got = ReadAtLeast(a, big.size(), std::chrono::seconds(20));
  writer.join();
  EXPECT_FALSE(written.err) << written.err.Text();
  EXPECT_EQ(written.n, big.size());
  EXPECT_FALSE(got.err) << got.err.Text();
  EXPECT_TRUE(got.data == big) << "got " << got.data.size() << " bytes";
}

// With the default 100 ms read time-out, a silent line gives an empty read, no error, after
// about that long.
inline void ExpectSilentLineGivesEmptyReads(SerialPort& a) {
  std::uint8_t buf[16];
  const auto start = std::chrono::steady_clock::now();
  IOResult r = a.Read(buf);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.n, 0u);
  EXPECT_FALSE(r.err) << r.err.Text();
  EXPECT_GE(took, std::chrono::milliseconds(90));
  EXPECT_LT(took, std::chrono::seconds(1));
}

// Close from another task ends a read that would wait 30 s, and every later call fails with
// ErrClosed except Close itself.
inline void ExpectCloseWakesABlockedRead(SerialPort& a) {
  a.SetReadTimeout(std::chrono::seconds(30));
  std::jthread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(a.Close());
  });
  std::uint8_t buf[16];
  const auto start = std::chrono::steady_clock::now();
  IOResult r = a.Read(buf);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(Is(r.err, ErrClosed)) << r.err.Text();
  closer.join();
  EXPECT_TRUE(Is(a.Read(buf).err, ErrClosed));
  EXPECT_TRUE(Is(a.Write(ToBytes("x")).err, ErrClosed));
  EXPECT_TRUE(Is(a.SetDTR(true), ErrClosed));
  EXPECT_FALSE(a.Close());
}

}  // namespace tervik::transport::testing
