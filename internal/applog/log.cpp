#include "internal/applog/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <utility>

#include "tervik/base/utf8.h"

namespace korvex::applog {
namespace {

bool breaksLine(char32_t r) {
  return r < 0x20 || (r >= 0x7F && r <= 0x9F) || r == 0x2028 || r == 0x2029;
}

// One line of valid UTF-8, at most kMaxMessageBytes plus the ellipsis, so a message can neither
// break the log pane's one-line-per-event layout nor grow without bound.
std::string cleanMessage(std::string_view message) {
  std::string out;
  out.reserve(std::min(message.size(), detail::kMaxMessageBytes + 8));
  while (!message.empty()) {
    const tervik::DecodedRune d = tervik::DecodeRune(message);
    if (breaksLine(d.rune)) {
      out += ' ';
    } else {
      tervik::AppendRune(out, d.rune);
    }
    message.remove_prefix(static_cast<std::size_t>(d.width));
  }
  if (out.size() > detail::kMaxMessageBytes) {
    std::size_t cut = detail::kMaxMessageBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    out += "\u2026";
  }
  return out;
}

}  // namespace

void Log::Record(std::string_view module, Level level, std::string_view message) {
  // Anything else would index past the drop counters.
  level = std::min(level, Level::Error);
  std::string text = cleanMessage(message);

  std::lock_guard lock(mu_);
  if (pending_.size() >= detail::kMaxPending) {
    auto victim = pending_.begin();
    for (auto it = pending_.begin(); it != pending_.end() && victim->Level != Level::Info; ++it) {
      if (it->Level < victim->Level) victim = it;
    }
    if (level < victim->Level) {
      ++dropped_[static_cast<std::size_t>(level)];
      return;
    }
    ++dropped_[static_cast<std::size_t>(victim->Level)];
    pending_.erase(victim);
  }
  pending_.push_back(Event{.Time = tervik::Time::Now(),
                           .Module = Module(module),
                           .Level = level,
                           .Message = std::move(text)});
}

std::vector<Event> Log::Drain() {
  std::lock_guard lock(mu_);
  if (std::ranges::any_of(dropped_, [](std::uint64_t n) { return n != 0; })) {
    pending_.push_back(Event{
        .Time = tervik::Time::Now(),
        .Module = Module(ModuleApp),
        .Level = Level::Warn,
        .Message = fmt::format("Log queue overflow: dropped {} INFO, {} WARN, {} ERROR events.",
                               dropped_[0], dropped_[1], dropped_[2])});
    dropped_ = {};
  }
  return std::exchange(pending_, {});
}

void Record(Log* log, std::string_view module, Level level, std::string_view message) {
  if (log != nullptr) log->Record(module, level, message);
}

}  // namespace korvex::applog
