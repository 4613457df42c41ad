// The JSON report a verification run (-report) writes at exit: frame statistics, the plotted
// point count, the layout scale, the last session statistics and the recorded drawing failure.
#pragma once

#include <cstdint>
#include <string>

#include "internal/source/session.h"

namespace korvex::ui {

struct FrameStats {
  std::uint64_t frames = 0;  // frames drawn
  double lastMS = 0;         // duration of the last frame
  double maxMS = 0;          // longest frame
};

// The report text, indented by two blanks, members in the order Frames, LastFrameMS, MaxFrameMS,
// Points, Scale, Stats (the record's fields in order; LastData as RFC 3339, Types with sorted
// keys or null without counts), RenderError.
std::string verificationReport(const FrameStats& frames, std::uint64_t points, double scale,
                               const source::Stats& stats, const std::string& renderError);

}  // namespace korvex::ui
