// The analysis window's one view into a dataset's records: the statistics of a position stream
// or a signal, the series the charts draw, the satellites of the sky at the cursor and the
// stream events after it. Everything else in the window works on what these functions return,
// never on the records themselves.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "internal/analysis/signal_statistics.h"
#include "internal/analysis/statistics.h"
#include "internal/analysis/trajectory.h"
#include "internal/graphics/geometry.h"
#include "internal/source/dataset.h"
#include "tervik/base/error.h"

namespace korvex::ui {

// One sample of a plotted series.
struct ChartValue {
  double t = 0;  // seconds
  double v = 0;
  bool valid = false;
  graphics::Color color = 0;
};

// A satellite of the sky at the cursor.
struct SkySatellite {
  std::string key;  // the signal's label, or system + satellite
  double elevation = 0;
  double azimuth = 0;
  bool used = false;
};

// A stream event as the report lists it.
struct EventLine {
  double elapsed = 0;
  std::string protocol;
  std::string message;
};

// The statistics of position stream `source` around the options' fixed reference.
tervik::Result<analysis::Result> StreamStatistics(const source::Dataset& dataset,
                                                  const std::string& source,
                                                  const analysis::Options& options);

// The statistics of `source` against stream `referenceSource` of `reference` as trajectory.
tervik::Result<analysis::Result> TrajectoryStatistics(const source::Dataset& rover,
                                                      const std::string& source,
                                                      const source::Dataset& reference,
                                                      const std::string& referenceSource,
                                                      const analysis::Options& options,
                                                      const analysis::Advanced& advanced);

// The C/N0 statistics of signal `key` over [from, to] with gap limit `gap`; empty for an unknown
// key.
analysis::SignalResult SignalStatistics(const source::Dataset& dataset, const std::string& key,
                                        double from, double to, double gap);

// Signal `key`'s records as (elapsed time, C/N0, validity) in `color`.
std::vector<ChartValue> SignalSeries(const source::Dataset& dataset, const std::string& key,
                                     graphics::Color color);

// The satellites an NMEA sky showed at `cursor`: per signal key the last record at or before it,
// from source "NMEA" with a valid sky position and at most 30 s old; per satellite the latest
// record wins, on equal times the stronger one. Sorted by key.
std::vector<SkySatellite> SkyAtCursor(const source::Dataset& dataset, double cursor);

// At most `limit` stream events from the first one at or after `t`.
std::vector<EventLine> EventsFrom(const source::Dataset& dataset, double t, std::size_t limit);

}  // namespace korvex::ui
