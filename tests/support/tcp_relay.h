// A loopback TCP relay of a receiver's stream for tests: serves a capture to its first client in
// 2 KiB pieces, 2 ms apart, then closes the connection or, with `hold`, keeps it open silently
// until the relay is destroyed or Reset. The destructor stops the relay thread in every case.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace korvex::testing {

class TcpRelay {
 public:
  TcpRelay(std::string data, bool hold) : data_(std::move(data)) {
    using namespace std::chrono_literals;
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::jthread([this, hold](std::stop_token stop) {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      for (std::size_t i = 0; i < data_.size() && !stop.stop_requested(); i += 2048) {
        if (::send(client, data_.data() + i, std::min<std::size_t>(2048, data_.size() - i),
                   MSG_NOSIGNAL) <= 0) {
          break;
        }
        std::this_thread::sleep_for(2ms);
      }
      while (hold && !stop.stop_requested() && !reset_) std::this_thread::sleep_for(5ms);
      if (reset_) {
        // Closing with a zero linger time aborts the connection: the client gets an RST.
        const linger abort{1, 0};
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      }
      ::close(client);
    });
  }
  ~TcpRelay() {
    ::shutdown(listener_, SHUT_RDWR);  // wakes an accept that never got a client
    thread_.request_stop();
    thread_ = {};
    ::close(listener_);
  }
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;

  int Port() const { return port_; }
  // Ends a held connection with a reset (RST) instead of an orderly close.
  void Reset() { reset_ = true; }

 private:
  std::string data_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> reset_{false};
  std::jthread thread_;
};

}  // namespace korvex::testing
