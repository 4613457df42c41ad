// WGS-84 geodetic coordinates and their Earth-centred, Earth-fixed (ECEF) form: the common input
// of every projection into local east/north/up metres (see origin.h).
#pragma once

#include <array>

namespace korvex::model {

// Three Cartesian coordinates in metres (ECEF X, Y, Z).
using Vec3 = std::array<double, 3>;

// One position in two forms. Immutable once made, so several points may share it.
struct Geodetic {
  double Lat = 0;  // degrees, positive north
  double Lon = 0;  // degrees, positive east
  double H = 0;    // ellipsoidal height, metres
  Vec3 XYZ{};      // the same position in ECEF metres, as ECEF(Lat, Lon, H)
};

// Geodetic degrees and metres on the WGS-84 ellipsoid to ECEF metres. Any finite input is accepted.
Vec3 ECEF(double lat, double lon, double h);

namespace detail {

// WGS-84 semi-major axis (m) and first eccentricity squared, f·(2 − f) with f = 1/298.257223563.
inline constexpr double kSemiMajorAxis = 6378137.0;
inline constexpr double kEccentricitySquared = 0.0066943799901413165;
inline constexpr double kRadiansPerDegree = 0.017453292519943295;

}  // namespace detail

}  // namespace korvex::model
