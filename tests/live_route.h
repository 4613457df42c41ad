// The live route of a recording: its bytes fed to a session over a serial line (a socat pty
// pair), read back once the session has counted what a replay of the same file counted.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "internal/source/session.h"
#include "tervik/receiver/test_link.h"
#include "tervik/transport/serial.h"
#include "tests/support/socat_pty.h"

namespace korvex::testing {

// The session's final statistics and point count after `bytes` went through a pty, waiting (at
// most 10 s) for `sentences` NMEA sentences and `rtcm` RTCM messages.
inline source::Stats liveStats(const std::string& bytes, std::uint64_t sentences,
                               std::uint64_t rtcm, std::size_t* points) {
  SocatPty pty;
  EXPECT_TRUE(pty.Ready());
  auto port = tervik::transport::OpenSerial({.Device = pty.A(), .BaudRate = 115200});
  EXPECT_TRUE(port) << (port ? "" : port.error().Text());
  if (!port) return {};
  auto session = source::startSession(std::move(*port));
  tervik::receiver::testing::Peer device(::open(pty.B().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  device.Write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  source::PlotData snap;
  for (int i = 0; i < 1000; ++i) {
    snap = session->Snapshot();
    if (snap.stats.Sentences >= sentences && snap.stats.RTCM >= rtcm) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  *points = snap.points.size();
  session->Close();
  return snap.stats;
}

}  // namespace korvex::testing
