// The output messages a user can configure on the receiver, one configuration transaction (poll,
// set, save) on it, and what that transaction returns.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tervik/base/context.h"
#include "tervik/base/error.h"
#include "tervik/receiver/receiver.h"
#include "tervik/receiver/message_type_tracker.h"

namespace korvex::source {

struct MessageDefinition {
  std::string Name{};         // shown to the user; the key of settings and results
  std::string Description{};  // shown beside the name
  std::uint16_t ID = 0;     // unified identifier sent in CFG_MSG
  std::uint8_t Period = 0;  // suggested output period (rate value)
};

// One requested rate.
struct MessageSetting {
  std::string Name{};
  std::uint8_t Period = 0;
};

struct MessageResult {
  std::map<std::string, std::uint8_t> Rates{};  // read back (poll) or applied (set)
  std::vector<std::string> Unsupported{};       // refused during a poll
  std::vector<std::string> Applied{};           // set successfully, in order
  bool Saved = false;                         // stored in the receiver
  tervik::Error Err{};                          // what ended the transaction
};

// The 15 configurable messages (NMEA GGA ... RTCM 1042), a fresh copy each time.
std::vector<MessageDefinition> MessageDefinitions();

// The names of the definitions seen among `types` (the session's message counts).
std::set<std::string> ObservedMessages(const std::vector<tervik::receiver::MessageTypeInfo>& types);

// The session's message configuration: one transaction at a time; a second one fails at once
// rather than waiting for the first.
class messageConfiguration {
 public:
  // Polls all configurable rates on `receiver` (`poll`; settings and save ignored), or sets
  // `settings` in order and then, with `save`, stores the configuration. Each command waits at
  // most 2 s, within `ctx`. Results gathered before an error stay. Errors: "message configuration
  // already running", "invalid or duplicate message %s", "Poll %s: %w", "Set %s: %w", "Save to
  // flash: %w".
  MessageResult run(std::shared_ptr<tervik::receiver::Receiver> receiver, const tervik::Context& ctx,
                    const std::vector<MessageSetting>& settings, bool poll, bool save);

 private:
  std::mutex mu_;  // held by the running transaction
};

}  // namespace korvex::source
