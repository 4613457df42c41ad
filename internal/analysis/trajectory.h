// Trajectory comparison: a rover source's positions against a reference trajectory (another
// source, usually a post-processed solution), epoch by epoch, so that the position statistics
// become absolute errors against a moving truth. Epochs are matched to the nearest reference epoch
// within a tolerance; nothing is interpolated or extrapolated.
#pragma once

#include <span>
#include <string>

#include "internal/analysis/statistics.h"

namespace korvex::analysis {

struct Advanced {
  int ReferenceFile = -1;       // index of the dataset holding the reference; -1 = none
  std::string ReferenceSource;  // source key of the reference in that dataset
  bool UTC = true;              // match by absolute UTC; false: by each dataset's Elapsed
  double Offset = 0;            // seconds added to every rover time before matching
  double Tolerance = 0.1;       // largest rover-to-reference time difference, seconds
  double EnterH = 0;            // convergence entry thresholds, metres
  double EnterV = 0;
  double KeepH = 0;             // thresholds not to be exceeded once converged, metres
  double KeepV = 0;
  double Hold = 0;              // seconds inside the entry thresholds to confirm; 0 = off

  // Errors: "advanced values must be finite", "tolerance must be positive; hold cannot be
  // negative", "convergence requires positive entry thresholds and keep thresholds >= entry
  // thresholds".
  tervik::Error Validate() const;
};

// ReferenceFile -1, UTC matching, Tolerance 0.1 s, everything else 0.
Advanced DefaultAdvanced();

// The position statistics of the rover records with each record's reference taken from the
// nearest reference epoch (Reference "trajectory"). Rover records without a match count in Total
// and Valid but are not selected. Errors: the advanced validation, "reference UTC unavailable;
// choose explicit relative alignment", "reference has no valid positions", "rover UTC
// unavailable; choose explicit relative alignment", and those of Positions.
tervik::Result<Result> DynamicPositions(std::span<const source::PositionRecord> rows,
                                        std::span<const source::PositionRecord> reference,
                                        const Options& options, const Advanced& advanced);

}  // namespace korvex::analysis
