// A caster the test scripts: a loopback server (127.0.0.1, a free port) that runs a script on
// every connection it accepts, optionally over TLS with a certificate the test made. It shows
// what a real caster cannot be made to do on demand: chunked answers, refusals, oversized
// headers, silence, a connection cut in the middle of a chunk, and reading the uploaded GGA.
//
// Every wait is bounded and checks for the end of the test, and the destructor stops and joins
// the server, also when the test failed half way.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace korvex::testing {

using namespace std::chrono_literals;

// One accepted connection, as the script sees it.
class CasterConn {
 public:
  CasterConn(int fd, SSL* ssl, const std::atomic<bool>& stop) : fd_(fd), ssl_(ssl), stop_(stop) {}

  // The request head up to and including its empty line ("" when it does not come in time).
  std::string ReadRequest(std::chrono::milliseconds limit = 5s) {
    std::string head;
    const auto end = std::chrono::steady_clock::now() + limit;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      if (recvSome(&c, 1, end) != 1) return "";
      head.push_back(c);
    }
    return head;
  }

  // One line ending in LF ("" on the end of the stream or when `limit` passes).
  std::string ReadLine(std::chrono::milliseconds limit = 5s) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + limit;
    char c;
    while (line.empty() || line.back() != '\n') {
      if (recvSome(&c, 1, end) != 1) return "";
      line.push_back(c);
    }
    return line;
  }

  bool Send(std::string_view data) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!data.empty()) {
      if (stop_.load() || std::chrono::steady_clock::now() >= end) return false;
      int n = 0;
      bool full = false;
      if (ssl_ != nullptr) {
        n = SSL_write(ssl_, data.data(), static_cast<int>(data.size()));
        full = n <= 0 && SSL_get_error(ssl_, n) == SSL_ERROR_WANT_WRITE;
      } else {
        n = static_cast<int>(::send(fd_, data.data(), data.size(), MSG_NOSIGNAL));
        full = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
      }
      if (full) {
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 50);
        continue;
      }
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Waits until the client closes the connection (true) or `limit` passes (false).
  bool WaitClosed(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    char buf[512];
    for (;;) {
      const int n = recvSome(buf, sizeof buf, end);
      if (n == 0) return true;
      if (n < 0) return n == kFailed;
    }
  }

  bool Stopping() const { return stop_.load(); }

 private:
  static constexpr int kTimedOut = -1;
  static constexpr int kFailed = -2;

  // Bytes read (>0), 0 at the end of the stream, kTimedOut, or kFailed.
  int recvSome(char* buf, std::size_t n, std::chrono::steady_clock::time_point end) {
    for (;;) {
      if (stop_.load() || std::chrono::steady_clock::now() >= end) return kTimedOut;
      if (ssl_ != nullptr && SSL_pending(ssl_) > 0) return SSL_read(ssl_, buf, static_cast<int>(n));
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      if (ssl_ == nullptr) {
        const ssize_t got = ::recv(fd_, buf, n, 0);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        return got > 0 ? static_cast<int>(got) : got == 0 ? 0 : kFailed;
      }
      const int got = SSL_read(ssl_, buf, static_cast<int>(n));
      if (got > 0) return got;
      const int code = SSL_get_error(ssl_, got);
      if (code == SSL_ERROR_WANT_READ) continue;
      return code == SSL_ERROR_ZERO_RETURN ? 0 : kFailed;
    }
  }

  int fd_;
  SSL* ssl_;
  const std::atomic<bool>& stop_;
};

class ScriptedCaster {
 public:
  using Script = std::function<void(CasterConn&)>;

  // Serves `script` on every connection; over TLS when a certificate and key file are given.
  explicit ScriptedCaster(Script script, const std::string& certFile = "", const std::string& keyFile = "")
      : script_(std::move(script)) {
    if (!certFile.empty()) {
      tls_ = SSL_CTX_new(TLS_server_method());
      if (SSL_CTX_use_certificate_chain_file(tls_, certFile.c_str()) != 1 ||
          SSL_CTX_use_PrivateKey_file(tls_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        return;
      }
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      return;
    }
    port_ = ntohs(addr.sin_port);
    server_ = std::thread([this] { serve(); });
  }

  ~ScriptedCaster() {
    stop_ = true;
    if (server_.joinable()) server_.join();
    if (listener_ >= 0) ::close(listener_);
    if (tls_ != nullptr) SSL_CTX_free(tls_);
  }

  ScriptedCaster(const ScriptedCaster&) = delete;
  ScriptedCaster& operator=(const ScriptedCaster&) = delete;

  // 0 when the server could not start.
  int Port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Connections whose script ran (TLS: whose handshake succeeded).
  int Served() const { return served_.load(); }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) continue;
      SSL* ssl = tls_ != nullptr ? SSL_new(tls_) : nullptr;
      if (ssl == nullptr || handshake(ssl, fd)) {
        CasterConn conn(fd, ssl, stop_);
        ++served_;
        script_(conn);
      }
      if (ssl != nullptr) SSL_free(ssl);
      ::close(fd);
    }
  }

  bool handshake(SSL* ssl, int fd) {
    // OpenSSL writes a descriptor with write(), which raises SIGPIPE once the client has gone;
    // that must end one connection of the test caster, not the whole test program.
    std::signal(SIGPIPE, SIG_IGN);
    SSL_set_fd(ssl, fd);
    const auto end = std::chrono::steady_clock::now() + 5s;
    for (;;) {
      const int r = SSL_accept(ssl);
      if (r == 1) return true;
      const int code = SSL_get_error(ssl, r);
      if ((code != SSL_ERROR_WANT_READ && code != SSL_ERROR_WANT_WRITE) || stop_ ||
          std::chrono::steady_clock::now() >= end) {
        return false;
      }
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, 50);
    }
  }

  Script script_;
  SSL_CTX* tls_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> served_{0};
  std::thread server_;
};

}  // namespace korvex::testing
