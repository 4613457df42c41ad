// The left text of the status bar, rebuilt on every tick from the status message and what the
// live session and the selection say.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "internal/model/point.h"
#include "internal/source/correction_status.h"
#include "internal/source/session.h"
#include "internal/source/session_logging.h"
#include "tervik/base/time.h"

namespace korvex::ui {

// What a live session contributes.
struct LiveStatus {
  source::Stats stats;
  source::LoggingStatus recording;
  source::CorrectionStatus correction;
};

// The status line: `message`, then with a live session its traffic, recording, correction,
// queue-drop and stale-data parts, then the selected epoch (already shown around the display
// origin) when there is one. `now` decides whether the last data is stale (over 3 s old).
std::string composeStatusLine(const std::string& message, const std::optional<LiveStatus>& live,
                              const std::optional<model::Point>& selected,
                              const tervik::Time& now);

// `n` with a comma every three digits from the right ("1,234,567").
std::string groupThousands(std::uint64_t n);

}  // namespace korvex::ui
