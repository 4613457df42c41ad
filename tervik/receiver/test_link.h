// Test-only device links: a real kernel byte link (one end of a socketpair) for a Receiver, and the
// far end, which a test scripts as the device. The Peer works on any stream descriptor, so tests
// over a pseudo-terminal can script the device through the same helpers.
//
// Every Peer wait is bounded: a test fails instead of hanging.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tervik/base/io.h"
#include "tervik/base/os_error.h"

namespace tervik::receiver::testing {

using Bytes = std::vector<std::uint8_t>;


// The receiver's end of a socketpair. Read waits at most 100 ms and then reports "nothing yet",
// as the real links do. Close shuts the socket down, which wakes a blocked read or write; the
// descriptor itself is released with the object, after the tasks that use it have ended.
class SocketLink final : public ReadWriteCloser {
 public:
  explicit SocketLink(int fd) : fd_(fd) {}
  ~SocketLink() override { ::close(fd_); }

  // Runs after every successful write, on the writing task, before Write returns: lets a test
  // act as a device that answers before the writer has regained control.
  std::function<void(std::span<const std::uint8_t>)> onWrite;

  IOResult Read(std::span<std::uint8_t> buf) override {
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, 100);
    if (ready == 0 || (ready < 0 && errno == EINTR)) return {};
    if (ready < 0) return {0, Errno(errno)};
    const ssize_t n = ::read(fd_, buf.data(), buf.size());
    if (n > 0) return {static_cast<std::size_t>(n), {}};
    if (n == 0) return {0, ErrEOF};
    if (errno == EINTR || errno == EAGAIN) return {};
    return {0, Errno(errno)};
  }

  IOResult Write(std::span<const std::uint8_t> data) override {
    const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) return {0, Errno(errno)};
    if (onWrite) onWrite(data.first(static_cast<std::size_t>(n)));
    return {static_cast<std::size_t>(n), {}};
  }

  Error Close() override {
    ::shutdown(fd_, SHUT_RDWR);
    return {};
  }

 private:
  const int fd_;
};

// The device end of a link, driven by the test.
class Peer {
 public:
  explicit Peer(int fd) : fd_(fd) {}
  ~Peer() { Close(); }
  Peer(Peer&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Peer(const Peer&) = delete;

  // Sends all of `data` to the receiver; false (and nothing reported) once the link is gone.
  bool Send(std::span<const std::uint8_t> data) {
    while (!data.empty()) {
      ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == ENOTSOCK) n = ::write(fd_, data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data = data.subspan(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Send, failing the test when the link is gone.
  void Write(std::span<const std::uint8_t> data) {
    if (!Send(data)) ADD_FAILURE() << "peer write: " << std::generic_category().message(errno);
  }

  // Reads until `n` bytes have arrived, the link ends, or `timeout` passes; returns what came.
  Bytes Read(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    Bytes got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got.size() < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      std::uint8_t buf[65536];
      const ssize_t r = ::read(fd_, buf, std::min(sizeof buf, n - got.size()));
      if (r <= 0) break;
      got.insert(got.end(), buf, buf + r);
    }
    return got;
  }

  // Whether nothing arrives within `wait`.
  bool Quiet(std::chrono::milliseconds wait) {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(wait.count())) == 0;
  }

  // Closes the device side, as an unplugged device or a dropped connection does.
  void Close() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_;
};

// A connected link and its peer.
inline std::pair<std::unique_ptr<SocketLink>, Peer> LinkPair() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    ADD_FAILURE() << "socketpair: " << std::generic_category().message(errno);
    return {nullptr, Peer(-1)};
  }
  return {std::make_unique<SocketLink>(fds[0]), Peer(fds[1])};
}

}  // namespace tervik::receiver::testing
