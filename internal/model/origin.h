// The centre of a local east/north/up (ENU) projection. Every plot and analysis projects positions
// with Project and shows points that were projected around some other origin with Display.
//
// The projection is the plain tangent-plane rotation of the ECEF difference: no height or scale
// correction, so it is meant for the few kilometres a receiver wanders, not for mapping.
#pragma once

#include <array>
#include <optional>

#include "internal/model/geodetic.h"
#include "internal/model/point.h"

namespace korvex::model {

class Origin {
 public:
  // The origin's geodetic coordinates (degrees, degrees, metres).
  double Lat() const { return lat_; }
  double Lon() const { return lon_; }
  double H() const { return h_; }

  // The sample at geodetic (lat, lon, h) with time t and quality q: E/N/U around this origin and
  // a new Position holding lat, lon, h and their ECEF coordinates.
  Point Project(double lat, double lon, double h, double t, int q) const;

  // The same sample re-projected around this origin: T, Quality and Position are kept, E/N/U are
  // recomputed from Position. A point without a Position is returned unchanged.
  Point Display(const Point& p) const;

  // E/N/U of the geodetic position `g` around this origin with time t and quality q, as Display
  // computes them; the result has no Position.
  Point Display(const Geodetic& g, double t, int q) const { return projectXYZ(g.XYZ, t, q); }

 private:
  friend Origin NewOrigin(double lat, double lon, double h);
  Origin(double lat, double lon, double h);

  // E/N/U of the ECEF point `xyz`; the result has no Position.
  Point projectXYZ(const Vec3& xyz, double t, int q) const;

  double lat_;
  double lon_;
  double h_;
  Vec3 xyz_;
  // ECEF difference to ENU, row-major; rows are east, north, up.
  std::array<Vec3, 3> rotation_;
};

// The origin at geodetic (lat, lon, h). Immutable; make a new one when the display origin changes.
Origin NewOrigin(double lat, double lon, double h);

// `p` shown around `origin`, or `p` unchanged when there is no origin (see Reference in
// plot_options.h, which yields none when no point has a geodetic position).
Point Display(const std::optional<Origin>& origin, const Point& p);

}  // namespace korvex::model
