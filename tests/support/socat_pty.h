// A null-modem cable for tests: two pseudo-terminals joined by socat, reachable by name in a
// private folder. One end stands in for a receiver's serial port, the other is the test's.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/child_process.h"

namespace korvex::testing {

class SocatPty {
 public:
  SocatPty() {
    char dir[] = "/tmp/korvex-pty-XXXXXX";
    if (::mkdtemp(dir) == nullptr) return;
    dir_ = dir;
    socat_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"socat", "pty,raw,echo=0,link=" + A(), "pty,raw,echo=0,link=" + B()},
        false);
    for (int i = 0; i < 500 && !linked(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~SocatPty() {
    socat_.reset();
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  SocatPty(const SocatPty&) = delete;
  SocatPty& operator=(const SocatPty&) = delete;

  // Both ends exist (socat started and created them within 5 s).
  bool Ready() const { return socat_ && socat_->ok() && linked(); }
  // The two ends' device paths, and the private folder they live in.
  std::string A() const { return dir_ + "/a"; }
  std::string B() const { return dir_ + "/b"; }
  const std::string& Dir() const { return dir_; }
  // Pulls the cable: socat dies and both ends fail from then on.
  void Cut() {
    if (socat_) socat_->Kill();
  }

 private:
  bool linked() const { return std::filesystem::exists(A()) && std::filesystem::exists(B()); }

  std::string dir_;
  std::unique_ptr<ChildProcess> socat_;
};

}  // namespace korvex::testing
