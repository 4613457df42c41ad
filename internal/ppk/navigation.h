// Choosing the broadcast navigation files for a solve. The solver fails obscurely on navigation
// data it cannot use, so every candidate is checked line by line first: a RINEX 2 or 3 navigation
// header, and at least one complete ephemeris record near the observation period. Unusable files
// are reported one by one and skipped; none of this is fatal here.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ppk/progress.h"
#include "internal/ppk/rinex_batch.h"
#include "tervik/base/context.h"
#include "tervik/base/error.h"
#include "tervik/base/time.h"

namespace korvex::ppk {

// The span of observations a navigation file must serve; a zero end is not set.
struct ppkNAVWindow {
  tervik::Time first, last;
  // Not earlier than first - 6 h (when set) and not later than last + 6 h (when set); the empty
  // window holds every epoch.
  bool Contains(const tervik::Time& epoch) const;
};

// The navigation files for a solve of `inputs` (by role) prepared as `batch`: the base-navigation
// file alone when it is usable ("manual"); otherwise the usable ones among each of base and rover
// (in this order): the navigation file convbin made from its recording ("<Base|Rover> RTCM3
// conversion"), then the companions of its input ("<Base|Rover> companion", checked against its
// observation window). Each accepted file is reported as "Broadcast NAV (<label>): <file name>";
// the list may be empty.
std::vector<std::string> ppkNavigation(const tervik::Context& ctx,
                                       const std::array<std::string, 3>& inputs,
                                       const ppkRINEXBatch& batch, const Report& report);

// Navigation files beside an observation file of stem S (path without extension): S.nav, and for
// a short observation extension (.24o) S.24n, .24g, .24h, .24j, .24l; those that are not the input
// itself and not known to be absent.
std::vector<std::string> ppkCompanionNavigation(const std::string& input);

// Whether `path` passes checkPPKNavigation; a failure is reported as "Skipped NAV (<label>):
// <file name> (<reason>)". An empty path is unusable without a report.
bool usablePPKNavigation(const tervik::Context& ctx, const std::string& path,
                         std::string_view label, const Report& report, const ppkNAVWindow& window);

// The diagnostics: "file missing or unreadable", "navigation header missing", "RTKLIB 2.4.3
// requires a RINEX 2 or 3 broadcast navigation file", "navigation header incomplete", "ephemeris
// epochs outside the observation window", "no complete broadcast ephemeris record".
tervik::Error checkPPKNavigation(const tervik::Context& ctx, const std::string& path,
                                 const ppkNAVWindow& window);

// The observation window of a RINEX 2/3 observation file: TIME OF FIRST OBS and TIME OF LAST OBS
// of its header, gaps filled from its epochs. Empty for anything else.
ppkNAVWindow readPPKNAVWindow(const tervik::Context& ctx, const std::string& observation);

// Whether `text` holds at least `count` 19-character fields, each a finite decimal number
// (with "D" exponents as written in navigation files).
bool ppkNAVNumbers(std::string_view text, int count);

}  // namespace korvex::ppk
