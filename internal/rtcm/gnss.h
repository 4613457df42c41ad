// GNSS numbering, GPS time and coordinate helpers shared by the RTCM message decoders.
#pragma once

#include <cstdint>

#include "tervik/base/time.h"

namespace korvex::rtcm {

// Satellite-system values as the decoders use them (one bit per system).
inline constexpr int kSysGPS = 1;
inline constexpr int kSysGLONASS = 2;
inline constexpr int kSysGalileo = 4;
inline constexpr int kSysQZSS = 8;
inline constexpr int kSysSBAS = 16;
inline constexpr int kSysBeiDou = 32;
inline constexpr int kSysNavIC = 64;

// The overall satellite number of a system's PRN, 0 when out of range: GPS 1-32 -> 1-32,
// GLONASS 1-27 -> 33-59, Galileo 1-36 -> 60-95, QZSS 193-202 -> 96-105, BeiDou 1-63 -> 106-168,
// SBAS 120-158 -> 169-207.
int SatNo(int sys, int prn);

// Whole weeks from 1980-01-06 00:00 UTC to now, without leap seconds.
int GetCurrentGPSWeek();

// 1980-01-06 00:00 UTC + week weeks + tow seconds (to the nanosecond, no leap seconds).
tervik::Time GpsT2Time(int week, double tow);

struct LatLonHeight {
  double Lat = 0;  // degrees
  double Lon = 0;  // degrees
  double Alt = 0;  // metres above the WGS-84 ellipsoid
};

// WGS-84 geodetic coordinates of an ECEF position (metres) by Bowring's single-step formula.
LatLonHeight EcefToLla(double x, double y, double z);

}  // namespace korvex::rtcm
