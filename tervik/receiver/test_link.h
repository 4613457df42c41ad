// Test-only device links: a real kernel byte link (one end of a socketpair, a loopback TCP
// connection on Windows) for a Receiver, and the far end, which a test scripts as the device. On
// POSIX the Peer works on any stream descriptor, so tests over a pseudo-terminal can script the
// device through the same helpers.
//
// Every Peer wait is bounded: a test fails instead of hanging.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tervik/base/io.h"
#include "tervik/base/os_error.h"
#include "tests/support/socket_pair.h"

namespace tervik::receiver::testing {

using Bytes = std::vector<std::uint8_t>;
using korvex::testing::SocketHandle;

// The receiver's end of a socketpair. Read waits at most 100 ms and then reports "nothing yet",
// as the real links do. Close shuts the socket down, which wakes a blocked read or write; the
// socket itself is released with the object, after the tasks that use it have ended.
class SocketLink final : public ReadWriteCloser {
 public:
  explicit SocketLink(SocketHandle fd) : fd_(fd) {}
  ~SocketLink() override { korvex::testing::CloseSocket(fd_); }

  // Runs after every successful write, on the writing task, before Write returns: lets a test
  // act as a device that answers before the writer has regained control.
  std::function<void(std::span<const std::uint8_t>)> onWrite;

  IOResult Read(std::span<std::uint8_t> buf) override {
    const int ready = korvex::testing::WaitReadable(fd_, 100);
    if (ready == 0) return {};
    if (ready < 0) return {0, Errno(korvex::testing::SocketError())};
    const long n = korvex::testing::ReadSome(fd_, buf.data(), buf.size());
    if (n > 0) return {static_cast<std::size_t>(n), {}};
    if (n == 0) return {0, ErrEOF};
    return {0, Errno(korvex::testing::SocketError())};
  }

  IOResult Write(std::span<const std::uint8_t> data) override {
    const long n = korvex::testing::SendSome(fd_, data.data(), data.size());
    if (n < 0) return {0, Errno(korvex::testing::SocketError())};
    if (onWrite) onWrite(data.first(static_cast<std::size_t>(n)));
    return {static_cast<std::size_t>(n), {}};
  }

  Error Close() override {
    korvex::testing::ShutdownSocket(fd_);
    return {};
  }

 private:
  const SocketHandle fd_;
};

// The device end of a link, driven by the test.
class Peer {
 public:
  explicit Peer(SocketHandle fd) : fd_(fd) {}
  ~Peer() { Close(); }
  Peer(Peer&& other) noexcept : fd_(std::exchange(other.fd_, korvex::testing::kNoSocket)) {}
  Peer(const Peer&) = delete;

  // Sends all of `data` to the receiver; false (and nothing reported) once the link is gone.
  bool Send(std::span<const std::uint8_t> data) {
    while (!data.empty()) {
      const long n = korvex::testing::SendSome(fd_, data.data(), data.size());
      if (n <= 0) return false;
      data = data.subspan(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Send, failing the test when the link is gone.
  void Write(std::span<const std::uint8_t> data) {
    if (!Send(data)) {
      ADD_FAILURE() << "peer write: "
                    << korvex::testing::SocketErrorText(korvex::testing::SocketError());
    }
  }

  // Reads until `n` bytes have arrived, the link ends, or `timeout` passes; returns what came.
  Bytes Read(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    Bytes got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got.size() < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      if (korvex::testing::WaitReadable(fd_, static_cast<int>(left.count())) <= 0) continue;
      std::uint8_t buf[65536];
      const long r = korvex::testing::ReadSome(fd_, buf, std::min(sizeof buf, n - got.size()));
      if (r <= 0) break;
      got.insert(got.end(), buf, buf + r);
    }
    return got;
  }

  // Whether nothing arrives within `wait`.
  bool Quiet(std::chrono::milliseconds wait) {
    return korvex::testing::WaitReadable(fd_, static_cast<int>(wait.count())) == 0;
  }

  // Closes the device side, as an unplugged device or a dropped connection does.
  void Close() {
    if (fd_ != korvex::testing::kNoSocket) {
      korvex::testing::CloseSocket(std::exchange(fd_, korvex::testing::kNoSocket));
    }
  }

 private:
  SocketHandle fd_;
};

// A connected link and its peer.
inline std::pair<std::unique_ptr<SocketLink>, Peer> LinkPair() {
  SocketHandle fds[2];
  if (!korvex::testing::SocketPair(fds)) {
    ADD_FAILURE() << "socketpair: "
                  << korvex::testing::SocketErrorText(korvex::testing::SocketError());
    return {nullptr, Peer(korvex::testing::kNoSocket)};
  }
  return {std::make_unique<SocketLink>(fds[0]), Peer(fds[1])};
}

}  // namespace tervik::receiver::testing
