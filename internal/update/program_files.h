// The operating-system steps of an installation: copying and replacing the executable, the
// installation lock, waiting for a process to end, and starting programs. Every descriptor is
// opened close-on-exec, so none leaks into the programs started here.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "tervik/base/error.h"

namespace korvex::update {

// Copies the executable `from` to `to` (created or truncated, never through a link) with
// `from`'s permission bits, and forces it to disk. Copy, sync and close errors are joined.
tervik::Error CopyProgram(const std::string& from, const std::string& to);

// Moves `from` over `to` in one step and flushes the folder, so that `to` is always either the
// old or the new file, also after a power cut.
tervik::Error ReplaceProgram(const std::string& from, const std::string& to);

// Holds the exclusive installation lock of a program folder: `flock` on ".korvex-update.lock",
// a file that stays in place, so every installer locks the same file.
class InstallationLock {
 public:
  // Error: "acquire installation lock: ..." (another installer holds it, or the file fails).
  static tervik::Result<InstallationLock> Acquire(const std::string& folder);
  InstallationLock(InstallationLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  InstallationLock& operator=(InstallationLock&&) = delete;
  ~InstallationLock();

 private:
  explicit InstallationLock(int fd) : fd_(fd) {}
  int fd_;
};

// Waits until process `pid` has ended, at most `limit`. The process is held through a pidfd, so
// a number reused by a later process does not count. Errors: "open Korvex process: ...",
// "wait for Korvex to close: ...", "Korvex did not close within N seconds".
tervik::Error WaitForExit(pid_t pid, std::chrono::seconds limit);

// Starts `path` with `args` as a process of its own that this one never waits for (its parent
// becomes the system's), with this environment plus `extraEnv` ("NAME=value" entries).
tervik::Error StartDetached(const std::string& path, const std::vector<std::string>& args,
                            const std::vector<std::string>& extraEnv = {});

// Starts `path` with `args` as a child of this process; returns its pid.
tervik::Result<pid_t> StartChild(const std::string& path, const std::vector<std::string>& args,
                                 const std::vector<std::string>& extraEnv = {});

}  // namespace korvex::update
