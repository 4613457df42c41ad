// One entry of the application event log: when, which area, how severe, and a one-line message,
// plus the display line the log pane shows for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tervik/base/time.h"

namespace korvex::applog {

// Severity; only these three values are valid. The log keeps more severe events when it has to
// drop some.
enum class Level : std::uint8_t { Info = 0, Warn = 1, Error = 2 };

// "INFO", "WARN" or "ERROR"; "UNKNOWN" for any other value.
std::string_view LevelName(Level level);

// The area of the program that produced an event.
using Module = std::string;

inline constexpr std::string_view ModuleApp = "App";
inline constexpr std::string_view ModuleCorrection = "Correction";
inline constexpr std::string_view ModuleDevice = "Device";
inline constexpr std::string_view ModulePPK = "PPK";
inline constexpr std::string_view ModuleRecording = "Recording";
inline constexpr std::string_view ModuleReplay = "Replay";

struct Event {
  tervik::Time Time;  // when it was recorded
  applog::Module Module;
  applog::Level Level = applog::Level::Info;
  std::string Message;  // one line, at most 512 bytes plus an ellipsis

  // "YYYY-MM-DD hh:mm:ss.mmm [Module] [LEVEL] Message" in local time, milliseconds truncated.
  std::string String() const;
};

}  // namespace korvex::applog
