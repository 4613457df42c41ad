// A receiver on the far end of a serial line (one end of a socat pty pair) that answers each ALS
// command it receives through a script: the frames it sends back, after a delay, or silence.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tervik/protocol/als/packet.h"
#include "tervik/receiver/decoder.h"
#include "tervik/receiver/test_frames.h"

namespace korvex::testing {

using tervik::receiver::Frame;
using tervik::receiver::testing::Bytes;

// What the device does with a command: the frames it sends back (none: silence) after a delay.
struct Answer {
  std::vector<Bytes> frames;
  std::chrono::milliseconds delay{0};
};

// A receiver on the far end of the cable, answering each ALS command through `script`, which gets
// the command frame. Everything it received is kept for the test.
class ScriptedDevice {
 public:
  ScriptedDevice(const std::string& path, std::function<Answer(const Frame&)> script)
      : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)), script_(std::move(script)) {
    if (fd_ >= 0) task_ = std::jthread([this](std::stop_token stop) { run(stop); });
  }
  ~ScriptedDevice() {
    task_ = {};
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

  void Send(const Bytes& data) {
    std::size_t at = 0;
    while (at < data.size()) {
      const ssize_t n = ::write(fd_, data.data() + at, data.size() - at);
      if (n <= 0) return;
      at += static_cast<std::size_t>(n);
    }
  }

  // The frames received, in order.
  std::vector<Bytes> Commands() {
    std::lock_guard lock(mu_);
    return commands_;
  }
  // Every byte received.
  Bytes Received() {
    std::lock_guard lock(mu_);
    return received_;
  }

 private:
  void run(std::stop_token stop) {
    tervik::receiver::Decoder decoder;
    std::uint8_t buf[4096];
    while (!stop.stop_requested()) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) continue;
      {
        std::lock_guard lock(mu_);
        received_.insert(received_.end(), buf, buf + n);
      }
      std::vector<Frame> frames;
      decoder.Feed(std::span(buf, static_cast<std::size_t>(n)), [&](Frame&& f) { frames.push_back(std::move(f)); });
      for (const Frame& f : frames) {
        {
          std::lock_guard lock(mu_);
          commands_.push_back(f.Data);
        }
        const Answer a = script_(f);
        if (a.delay.count() > 0) std::this_thread::sleep_for(a.delay);
        for (const Bytes& b : a.frames) Send(b);
      }
    }
  }

  const int fd_;
  std::function<Answer(const Frame&)> script_;
  std::mutex mu_;
  std::vector<Bytes> commands_;
  Bytes received_;
  std::jthread task_;
};

// The device's answers and the commands it tells apart.
namespace scripted {

inline Bytes ack(bool positive, const Frame& cmd) {
  return tervik::receiver::testing::ALSFrame(0x05, positive ? 0x01 : 0x00, {cmd.Data[2], cmd.Data[3]});
}
inline Bytes rateReply(const Frame& cmd, std::uint8_t rate) {
  return tervik::receiver::testing::ALSFrame(0x06, 0x01, {cmd.Data[6], cmd.Data[7], rate, 0xFF});
}
inline bool isPoll(const Frame& f) { return f.ID == tervik::als::CFG_MSG && f.Data.size() == 10; }
inline bool isSet(const Frame& f) { return f.ID == tervik::als::CFG_MSG && f.Data.size() == 12; }
inline bool isSave(const Frame& f) { return f.ID == tervik::als::CFG_SAVE; }

}  // namespace scripted
}  // namespace korvex::testing
