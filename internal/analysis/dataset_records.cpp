#include "internal/analysis/dataset_records.h"

namespace korvex::analysis {

std::vector<TrackPoint> TrackPoints(const Result& result) {
  std::vector<TrackPoint> track;
  track.reserve(result.Rows.size());
  const double gap = result.Options.GapSeconds;
  for (std::size_t k = 0; k < result.Rows.size(); ++k) {
    const source::PositionRecord& r = *result.Rows[k];
    if (!r.Valid) continue;
    TrackPoint p;
    p.Elapsed = r.Elapsed;
    p.UTC = r.UTC;
    p.Quality = r.Quality;
    p.Lat = r.Position.Lat;
    p.Lon = r.Position.Lon;
    p.Height = r.Position.H;
    p.BreakBefore = track.empty() || (k < result.BreakBefore.size() && result.BreakBefore[k]) ||
                    (gap > 0 && p.Elapsed - track.back().Elapsed > gap);
    track.push_back(p);
  }
  return track;
}

std::span<const source::PositionRecord> SourceRecords(const source::Dataset& dataset,
                                                      const std::string& key) {
  auto it = dataset.Positions.find(key);
  if (it == dataset.Positions.end()) return {};
  return it->second;
}

void ForEachFrame(const source::Dataset& dataset,
                  tervik::FunctionRef<void(const FrameEvent&)> visit) {
  for (const source::StreamEvent& e : dataset.Events) {
    visit(FrameEvent{e.Elapsed, e.Protocol, e.Message, e.Bytes, e.Rejected});
  }
}

}  // namespace korvex::analysis
