// Child processes for tests that drive real programs (the capture tool, socat): standard output
// captured, waited for with a bound, killed when the test ends early, and killed by the kernel if
// the test process itself dies, so that no test leaves a process behind.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvex::testing {

class ChildProcess {
 public:
  // Starts `argv[0]` (a path, or a name looked up in PATH) with standard output going to a pipe
  // this object reads; standard error is inherited. `ok()` tells whether it started.
  explicit ChildProcess(const std::vector<std::string>& argv, bool captureOutput = true) {
    int out[2] = {-1, -1};
    if (captureOutput && ::pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (captureOutput) ::dup2(out[1], STDOUT_FILENO);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    if (captureOutput) {
      ::close(out[1]);
      out_ = out[0];
    }
  }
  ~ChildProcess() {
    Kill();
    if (out_ >= 0) ::close(out_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool ok() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Waits at most `limit` for the process to exit while collecting its output; its exit status,
  // or nothing when it had to be killed or died from a signal.
  std::optional<int> Wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
      drain(10);
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        drain(0);
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        return std::nullopt;
      }
    }
    Kill();
    return std::nullopt;
  }

  // Waits at most `limit` until the process holds `path` open (a descriptor of it that resolves to
  // the same file), collecting its output meanwhile. Tests use it instead of guessing how long a
  // program takes to start, which a sanitizer build or a busy machine can stretch far.
  bool WaitForOpen(const std::string& path, std::chrono::milliseconds limit) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target = fs::canonical(path, ec);
    if (ec) return false;
    const fs::path fds = "/proc/" + std::to_string(pid_) + "/fd";
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
      for (const auto& entry : fs::directory_iterator(fds, ec)) {
        std::error_code linkErr;
        if (fs::read_symlink(entry.path(), linkErr) == target && !linkErr) return true;
      }
      drain(5);
    }
    return false;
  }

  // Ends the process (if still running) and reaps it.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  const std::string& Output() const { return output_; }

 private:
  void drain(int waitMs) {
    if (out_ < 0) {
      if (waitMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
      return;
    }
    pollfd p{out_, POLLIN, 0};
    while (::poll(&p, 1, waitMs) > 0) {
      char buf[4096];
      ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) return;
      output_.append(buf, static_cast<std::size_t>(n));
      waitMs = 0;
    }
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
};

}  // namespace korvex::testing
