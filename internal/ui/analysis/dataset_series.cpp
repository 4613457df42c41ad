/*
 * Reads a dataset's position, signal and event records and reshapes them for the analysis window.
 * The statistics functions pass the rows of one key to the analysis library. SignalSeries turns
 * signal observations into chart samples. SkyAtCursor picks each satellite's latest NMEA sky entry
 * before a given time, and EventsFrom lists events from a given time. Unknown keys become empty
 * inputs, not errors.
 */
#include "internal/ui/analysis/dataset_series.h"

#include <algorithm>
#include <map>
#include <span>

namespace korvex::ui {
namespace {

std::span<const source::PositionRecord> positionRows(const source::Dataset& dataset,
                                                     const std::string& key) {
  // An unknown key yields an empty span, so the statistics see no rows.
  auto it = dataset.Positions.find(key);
  if (it == dataset.Positions.end()) return {};
  return it->second;
}

const source::SignalSeries& signalRows(const source::Dataset& dataset, const std::string& key) {
  // The function-static empty series lives for the whole program, so the reference returned for an
  // unknown key stays valid.
  static const source::SignalSeries none;
  auto it = dataset.Signals.find(key);
  return it == dataset.Signals.end() ? none : it->second;
}

}  // namespace

tervik::Result<analysis::Result> StreamStatistics(const source::Dataset& dataset,
                                                  const std::string& source,
                                                  const analysis::Options& options) {
  return analysis::Positions(positionRows(dataset, source), options);
}

tervik::Result<analysis::Result> TrajectoryStatistics(const source::Dataset& rover,
                                                      const std::string& source,
                                                      const source::Dataset& reference,
                                                      const std::string& referenceSource,
                                                      const analysis::Options& options,
                                                      const analysis::Advanced& advanced) {
  return analysis::DynamicPositions(positionRows(rover, source),
                                    positionRows(reference, referenceSource), options, advanced);
}

analysis::SignalResult SignalStatistics(const source::Dataset& dataset, const std::string& key,
                                        double from, double to, double gap) {
  return analysis::Signals(signalRows(dataset, key), from, to, gap);
}

std::vector<ChartValue> SignalSeries(const source::Dataset& dataset, const std::string& key,
                                     graphics::Color color) {
  const source::SignalSeries& rows = signalRows(dataset, key);
  std::vector<ChartValue> out;
  out.reserve(rows.size());
  // Every observation is kept, invalid ones included, together with its validity, so series ends
  // the chart's trace at the invalid ones.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const source::SignalObservation o = rows.Observation(i);
    out.push_back({o.Elapsed, o.CNR, o.Valid, color});
  }
  return out;
}

std::vector<SkySatellite> SkyAtCursor(const source::Dataset& dataset, double cursor) {
  struct Seen {
    SkySatellite sat;
    tervik::Time updated;
    double cnr = 0;
  };
  std::map<std::string, Seen> byKey;
  for (const auto& [key, rows] : dataset.Signals) {
    // The last row at or before the cursor: rows are in time order.
    std::size_t lo = 0, hi = rows.size();
    // A binary search for the upper bound of elapsed time: lo ends as the count of rows at or
    // before the cursor. Example: elapsed times 1, 2, 3 with a cursor of 2.5 give lo = 2, so row 1
    // is used; lo = 0 means there is no such row.
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (cursor < rows.Elapsed(mid)) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    if (lo == 0) continue;
    const source::SignalRecord r = rows[lo - 1];
    const source::Signal& s = r.Signal;
    // Only NMEA rows with a valid sky position, no more than 30 s before the cursor, are counted.
    if (s.Source != "NMEA" || !s.SkyValid || cursor - r.Elapsed > 30) continue;
    // Signals of the same satellite share this key, so they merge into one entry.
    std::string satellite = s.Label.empty() ? s.System + s.Satellite : s.Label;
    auto [it, added] = byKey.try_emplace(satellite);
    // A newer update replaces the entry, equal update times go to the higher C/N0, and a full tie
    // keeps the entry seen first.
    if (!added && (s.Updated < it->second.updated ||
                   (s.Updated == it->second.updated && s.CNR <= it->second.cnr))) {
      continue;
    }
    it->second = {{satellite, static_cast<double>(s.Elevation), static_cast<double>(s.Azimuth), s.Used},
                  s.Updated,
                  s.CNR};
  }
  std::vector<SkySatellite> out;
  out.reserve(byKey.size());
  // The map yields the satellites sorted by key.
  for (auto& [key, seen] : byKey) out.push_back(std::move(seen.sat));
  return out;
}

std::vector<EventLine> EventsFrom(const source::Dataset& dataset, double t, std::size_t limit) {
  std::vector<EventLine> out;
  // Starts at the dataset's event index for t and stops at limit, so a limit of 0 returns nothing.
  for (std::size_t i = dataset.EventIndex(t); i < dataset.Events.size() && out.size() < limit; ++i) {
    const source::StreamEvent& e = dataset.Events[i];
    out.push_back({e.Elapsed, e.Protocol, e.Message});
  }
  return out;
}

}  // namespace korvex::ui
