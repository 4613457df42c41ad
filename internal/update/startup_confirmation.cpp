/*
 * Handles the new build's side of an update start-up. It reads and clears the hand-over variable,
 * checks that it names this version and a valid staging folder, and writes "ready" there. A
 * background thread then polls for "committed" and removes the folder once the installer has
 * written it.
 */
#include "internal/update/startup_confirmation.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "internal/update/installer.h"
#include "internal/update/staging.h"

namespace korvex::update {

std::string TakeStartupHandshake() {
  const char* value = ::getenv(StartupVariable);
  // The value is copied before unsetenv, which may invalidate the pointer getenv returned.
  std::string out = value != nullptr ? value : "";
  ::unsetenv(StartupVariable);
  return out;
}

std::jthread ConfirmStartup(const std::string& handshake, const Release& release,
                            const ConfirmationTimes& times) {
  // The split is at the first '|', so only the version may not contain one; the folder path may.
  const auto bar = handshake.find('|');
  if (bar == std::string::npos) return {};
  const std::string version = handshake.substr(0, bar);
  const std::string stage = handshake.substr(bar + 1);
  auto exe = OwnExecutable();
  if (!exe || version != release.Version || !ValidStage(stage, *exe)) return {};
  const int fd =
      ::open((stage + "/ready").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  ::close(fd);

  // With the default times, 150 checks at 200 ms give the installer about 30 seconds.
  return std::jthread([stage, exe = *exe, times](std::stop_token stop) {
    std::mutex mu;
    std::condition_variable_any wake;
    std::unique_lock lock(mu);
    struct stat st;
    for (int i = 0; i < times.attempts && !stop.stop_requested(); ++i) {
      if (::lstat((stage + "/committed").c_str(), &st) == 0) {
        // The folder is checked again right before it goes: it must still be ours.
        if (ValidStage(stage, exe)) RemoveStage(stage);
        return;
      }
      // The predicate is always false, so the wait ends only on the timeout or on a stop request,
      // which wakes it at once.
      wake.wait_for(lock, stop, times.interval, [] { return false; });
    }
  });
}

}  // namespace korvex::update
