/*
 * Turns a loaded dataset into position rows. loadPositionRows loads the file with the dataset
 * loader and hands the dataset to positionRowsOf. positionRowsOf copies the time domain and the
 * header reference, then copies each position record's fields into one row.
 */
#include "internal/ppk/position_rows.h"

#include "internal/source/dataset.h"

namespace korvex::ppk {

positionRows positionRowsOf(const source::Dataset& dataset) {
  positionRows out;
  out.timeDomain = dataset.TimeDomain;
  out.reference = dataset.POSReferenceLLH;
  // Rows follow the order of Sources() and, within each source, the order the records are stored
  // in.
  for (const std::string& key : dataset.Sources()) {
    for (const source::PositionRecord& r : dataset.Positions.at(key)) {
      positionRow row;
      row.source = key;
      row.valid = r.Valid;
      row.point = r.Point();
      row.quality = r.Quality;
      row.solutionCode = r.SolutionCode;
      row.satellites = r.SolutionSatellites;
      row.utc = r.UTC;
      row.epoch = r.Epoch;
      row.timeOfDay = r.TimeOfDay;
      out.rows.push_back(std::move(row));
    }
  }
  return out;
}

tervik::Result<positionRows> loadPositionRows(const tervik::Context& ctx, const std::string& path,
                                              bool solution) {
  source::DatasetOptions options;
  // Only solution files ask for ellipsoidal heights; any other file is loaded with the loader's
  // default options.
  if (solution) options.POSHeight = "ellipsoidal";
  auto dataset = source::LoadDataset(ctx, path, options);
  if (!dataset) return tervik::Fail(dataset.error());
  return positionRowsOf(*dataset);
}

}  // namespace korvex::ppk
