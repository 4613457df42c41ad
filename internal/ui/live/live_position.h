// The live position panel's text: the latest fix of the live session while it is fresh, and the
// waiting text before the first fix and once the last one is more than 5 s old.
#pragma once

#include <string>

#include "internal/source/session.h"
#include "tervik/base/time.h"

namespace korvex::ui {

// The panel's text before any fix: a line break, two blanks and "Waiting for a valid fix…".
inline constexpr const char* kWaitingForFix = "\r\n  Waiting for a valid fix…";

// `p` while it was received at most 5 s before `now`; an empty position otherwise.
source::LivePosition freshLivePosition(const source::LivePosition& p, const tervik::Time& now);

// Whether two positions would show the same text.
bool samePosition(const source::LivePosition& a, const source::LivePosition& b);

// Latitude and longitude with nine decimals, the height above mean sea level, the fix quality
// name, the satellite count and the UTC text, one per line; the waiting text for a position
// without a reception time.
std::string livePositionText(const source::LivePosition& p);

}  // namespace korvex::ui
