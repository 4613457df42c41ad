// The new version's side of an installation: once its window has drawn, it tells the waiting
// installer so ("ready" in the staging folder), and after the installer has recorded the
// installation as complete ("committed") it clears the staging folder away. Before "committed"
// the folder holds the backup that a failed installation points the user to, so it stays.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "internal/update/release.h"

namespace korvex::update {

// Reads and clears the installer's hand-over variable. Call it first thing in main, before any
// thread starts (changing the environment is not thread-safe); programs started later do not
// inherit it. Empty when it was not set.
std::string TakeStartupHandshake();

struct ConfirmationTimes {
  int attempts = 150;
  std::chrono::milliseconds interval{200};
};

// Confirms the start-up described by `handshake` ("<version>|<staging folder>") when it names
// this build's version and a valid staging folder beside this executable: writes "ready", then on
// the returned task waits for "committed" to remove the folder. Returns an empty task when there
// is nothing to confirm. Destroying the task stops it early, leaving the folder.
std::jthread ConfirmStartup(const std::string& handshake, const Release& release,
                            const ConfirmationTimes& times = {});

}  // namespace korvex::update
