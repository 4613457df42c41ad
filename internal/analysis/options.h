// The settings of a position analysis: interval, reference, quality filter, gap spacing and error
// limits.
#pragma once

#include <string>

#include "tervik/base/error.h"

namespace korvex::analysis {

struct Options {
  double Start = 0;  // interval on the dataset's relative timeline, seconds (inclusive)
  double End = 0;
  // "average", "start", "end" or "truth"; results of trajectory comparisons carry "trajectory".
  std::string Reference;
  double Lat = 0;  // the "truth" reference: degrees, degrees, ellipsoidal metres
  double Lon = 0;
  double Height = 0;
  int Quality = -1;  // -1: every valid record; 0-8: only that GGA-style quality
  double GapSeconds = 0;  // spacing above which consecutive records count as a gap
  double HorizontalLimit = 0;  // metres; 0 = not evaluated
  double VerticalLimit = 0;

  // Errors, in this order: "settings must be finite", "invalid time range, gap or error limits",
  // "invalid quality filter", "unknown reference", "invalid reference coordinates".
  tervik::Error Validate() const;
};

// Reference "average", Quality -1, GapSeconds 2, everything else 0 (callers set End).
Options DefaultOptions();

}  // namespace korvex::analysis
