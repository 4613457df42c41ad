// A real NTRIP caster for tests: RTKLIB's str2str relaying its input port, which the test feeds,
// to a caster port with mountpoint KORVEX and the user "user" with password "pass". Killed when
// the fixture ends.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "tervik/receiver/stream.h"
#include "tervik/transport/tcp.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_port.h"

namespace korvex::testing {

class Str2strCaster : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace std::chrono_literals;
    inputPort_ = FreeLoopbackPort();
    casterPort_ = FreeLoopbackPort();
    ASSERT_NE(inputPort_, 0);
    ASSERT_NE(casterPort_, 0);
    caster_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"str2str", "-in", "tcpsvr://:" + std::to_string(inputPort_), "-out",
                                 "ntripc://user:pass@:" + std::to_string(casterPort_) + "/KORVEX"},
        true);
    ASSERT_TRUE(caster_->ok());
    // The caster answers clients only while its input is connected.
    for (int i = 0; i < 100 && !feed_; ++i) {
      auto dialed = tervik::transport::DialTCP(tervik::Context::Background(),
                                               "127.0.0.1:" + std::to_string(inputPort_));
      if (dialed) {
        feed_ = std::move(*dialed);
      } else {
        std::this_thread::sleep_for(50ms);
      }
    }
    ASSERT_TRUE(feed_) << "str2str did not open its input port";
    std::this_thread::sleep_for(200ms);
  }
  void TearDown() override {
    if (feed_) {
      EXPECT_FALSE(feed_->Close());
    }
    caster_.reset();  // kills str2str
  }

  bool feed(const std::string& bytes) {
    return !tervik::receiver::WriteAll(
        *feed_, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }

  int inputPort_ = 0;
  int casterPort_ = 0;
  std::unique_ptr<ChildProcess> caster_;
  std::unique_ptr<tervik::transport::TCPConn> feed_;
};

}  // namespace korvex::testing
