#include "internal/source/message_config.h"

#include <chrono>

#include <fmt/format.h>

#include "tervik/bxf/receiver.h"

namespace korvex::source {
namespace {

using tervik::receiver::Protocol;

constexpr tervik::Duration kCommandTimeout = std::chrono::seconds(2);
// The receiver's identifier of RTCM 1046, also accepted for the Galileo ephemeris definition.
constexpr std::uint16_t kRTCM1046 = 0xF82E;

bool isNMEAOutput(std::uint16_t id) { return (id >> 8) == 0xF0; }

}  // namespace

std::vector<MessageDefinition> MessageDefinitions() {
  return {
      {"GGA", "Position / fix", 0xF000, 1},
      {"GSA", "Active satellites", 0xF002, 1},
      {"GSV", "Satellites in view", 0xF004, 2},
      {"RMC", "Position / speed", 0xF005, 1},
      {"GST", "Position error", 0xF008, 1},
      {"1077", "GPS MSM7", 0xF84D, 1},
      {"1087", "GLONASS MSM7", 0xF857, 1},
      {"1097", "Galileo MSM7", 0xF861, 1},
      {"1117", "QZSS MSM7", 0xF875, 1},
      {"1127", "BeiDou MSM7", 0xF87F, 1},
      {"1019", "GPS ephemeris", 0xF813, 1},
      {"1020", "GLONASS ephemeris", 0xF814, 1},
      // The receiver addresses its Galileo ephemeris output by this identifier.
      {"1046", "GAL RTCM3 EPHEM", 0xF82D, 1},
      {"1044", "QZSS ephemeris", 0xF82C, 1},
      {"1042", "BeiDou ephemeris", 0xF82A, 1},
  };
}

std::set<std::string> ObservedMessages(const std::vector<tervik::receiver::MessageTypeInfo>& types) {
  std::set<std::string> observed;
  for (const MessageDefinition& def : MessageDefinitions()) {
    const Protocol protocol = isNMEAOutput(def.ID) ? Protocol::NMEA : Protocol::RTCM;
    for (const auto& t : types) {
      if (!t.Known || t.Protocol != protocol) continue;
      if (t.ID == def.ID || (def.Name == "1046" && t.ID == kRTCM1046)) observed.insert(def.Name);
    }
  }
  return observed;
}

MessageResult messageConfiguration::run(std::shared_ptr<tervik::receiver::Receiver> receiver,
                                        const tervik::Context& ctx, const std::vector<MessageSetting>& settings,
                                        bool poll, bool save) {
  MessageResult result;
  std::unique_lock lock(mu_, std::try_to_lock);
  if (!lock) {
    result.Err = tervik::Error::New("message configuration already running");
    return result;
  }
  const std::vector<MessageDefinition> defs = MessageDefinitions();
  auto definition = [&](const std::string& name) -> const MessageDefinition* {
    for (const auto& d : defs)
      if (d.Name == name) return &d;
    return nullptr;
  };
  std::set<std::string> seen;
  for (const MessageSetting& s : settings) {
    if (!definition(s.Name) || !seen.insert(s.Name).second) {
      result.Err = tervik::Errorf("invalid or duplicate message {}", s.Name);
      return result;
    }
  }

  tervik::bxf::Receiver rx(std::move(receiver));
  // Every command gets its own deadline.
  auto withDeadline = [&](auto&& command) {
    auto [commandCtx, cancel] = tervik::WithTimeout(ctx, kCommandTimeout);
    auto r = command(commandCtx);
    cancel();
    return r;
  };

  if (poll) {
    for (const MessageDefinition& d : defs) {
      auto rate = withDeadline([&](const tervik::Context& c) { return rx.PollMessageRate(c, d.ID); });
      if (rate) {
        result.Rates[d.Name] = *rate;
      } else if (rate.error() == tervik::bxf::ErrNAK) {
        result.Unsupported.push_back(d.Name);
      } else {
        result.Err = tervik::Wrap(rate.error(), fmt::format("Poll {}", d.Name));
        return result;
      }
    }
    return result;
  }

  for (const MessageSetting& s : settings) {
    const MessageDefinition* d = definition(s.Name);
    tervik::Error err = withDeadline([&](const tervik::Context& c) { return rx.SetMessageRate(c, d->ID, s.Period); });
    if (err) {
      result.Err = tervik::Wrap(err, fmt::format("Set {}", s.Name));
      return result;
    }
    result.Applied.push_back(s.Name);
    result.Rates[s.Name] = s.Period;
  }
  if (save) {
    tervik::Error err = withDeadline([&](const tervik::Context& c) { return rx.SaveConfiguration(c); });
    if (err) {
      result.Err = tervik::Wrap(err, "Save to flash");
      return result;
    }
    result.Saved = true;
  }
  return result;
}

}  // namespace korvex::source
