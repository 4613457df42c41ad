// The output messages a user can configure on the receiver, and what one configuration
// transaction (poll, set, save) returns. The transaction itself is Session::ConfigureMessages.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tervik/base/error.h"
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

}  // namespace korvex::source
