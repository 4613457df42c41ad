#include "internal/applog/event.h"

#include <fmt/format.h>

namespace korvex::applog {

std::string_view LevelName(Level level) {
  switch (level) {
    case Level::Info:
      return "INFO";
    case Level::Warn:
      return "WARN";
    case Level::Error:
      return "ERROR";
  }
  return "UNKNOWN";
}

std::string Event::String() const {
  const tervik::CivilTime c = tervik::Civil(Time, false);
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}.{:03d} [{}] [{}] {}", c.year,
                     c.month, c.day, c.hour, c.minute, c.second, c.nanosecond / 1000000, Module,
                     LevelName(Level), Message);
}

}  // namespace korvex::applog
