// Broadcast ephemerides: GPS 1019, GLONASS 1020, BeiDou 1042 and Galileo I/NAV 1046.
//
// Fields carry the names of the data fields they hold, scaled to seconds, radians, metres (GLONASS:
// kilometres) and their rates; angles sent in semicircles are multiplied by pi. Week numbers stay
// as transmitted (GPS 10 bits, Galileo 12, BeiDou 13).
#pragma once

#include <cstdint>

#include "tervik/base/error.h"
#include "tervik/protocol/rtcm/parser.h"

namespace korvex::rtcm {

struct GPSEphemeris {
  int SatID = 0;  // PRN
  int Week = 0;
  int SvAccuracy = 0;
  int CodeOnL2 = 0;
  double IDOT = 0;
  int IODE = 0;
  double Toc = 0;
  double Af2 = 0, Af1 = 0, Af0 = 0;
  int IODC = 0;
  double Crs = 0, DeltaN = 0, M0 = 0, Cuc = 0, Eccentricity = 0, Cus = 0, SqrtA = 0;
  double Toe = 0;
  double Cic = 0, Omega0 = 0, Cis = 0, Inclination = 0, Crc = 0, Omega = 0, OmegaDot = 0;
  double TGD = 0;
  int SvHealth = 0;
  int L2PDataFlag = 0;
  int FitInterval = 0;
};

struct GLONASSEphemeris {
  int SatID = 0;    // slot number
  int FreqNum = 0;    // frequency channel number: the transmitted 0..31 minus 7
  int DayNumber = 0;  // tk: time of the frame within the day, seconds
  double Tb = 0;      // seconds of the (Moscow) day
  int SvHealth = 0;   // Bn, most significant bit
  int P1 = 0, P2 = 0, P3 = 0, P4 = 0;
  double X = 0, Y = 0, Z = 0;     // km
  double VX = 0, VY = 0, VZ = 0;  // km/s
  double AX = 0, AY = 0, AZ = 0;  // km/s^2
  double GammaN = 0;
  double TauN = 0, DeltaTauN = 0;  // s
  int En = 0;
  int P = 0;
  int FT = 0;
  int NT = 0;
  int N4 = 0;
  int M = 0;
  int AvailabilityA = 0;  // almanac health availability indicator
  int NA = 0;
  double TauC = 0;  // s
  int N = 0;              // almanac health Cn
  int AvailabilityB = 0;  // availability of the additional data (NA, tau_c, N4, tau_GPS)
  double TauGPS = 0;      // s
};

struct GalileoEphemeris {
  int SatID = 0;
  int Week = 0;
  int IODNav = 0;
  int SvHealth = 0;  // SISA index
  double BGD_E1E5a = 0, BGD_E1E5b = 0;
  int E5aHS = 0, E5bHS = 0, E1BHS = 0;
  int E5aDataValidity = 0, E5bDataValidity = 0, E1BDataValidity = 0;
  double Toc = 0, Af0 = 0, Af1 = 0, Af2 = 0;
  double Crs = 0, DeltaN = 0, M0 = 0, Cuc = 0, Eccentricity = 0, Cus = 0, SqrtA = 0;
  double Toe = 0;
  double Cic = 0, Omega0 = 0, Cis = 0, Inclination = 0, Crc = 0, Omega = 0, OmegaDot = 0, IDOT = 0;
};

struct BeiDouEphemeris {
  int SatID = 0;
  int Week = 0;
  int SvHealth = 0;
  int AODE = 0, AODC = 0;
  double Toc = 0, Af0 = 0, Af1 = 0, Af2 = 0;
  double Crs = 0, DeltaN = 0, M0 = 0, Cuc = 0, Eccentricity = 0, Cus = 0, SqrtA = 0;
  double Toe = 0;
  double Cic = 0, Omega0 = 0, Cis = 0, Inclination = 0, Crc = 0, Omega = 0, OmegaDot = 0, IDOT = 0;
  double TGD1 = 0, TGD2 = 0;  // s
};

// Each fails with its wrong-number text ("not a GPS ephemeris message", ...) and, below 15 frame
// bytes, its too-short text ("message too short for GPS ephemeris", ...). Fields past the end of
// a frame that passes the check read as 0.
tervik::Result<GPSEphemeris> decodeGPSEphemeris(const tervik::rtcm::RTCMMessage& msg);
tervik::Result<GLONASSEphemeris> decodeGLONASSEphemeris(const tervik::rtcm::RTCMMessage& msg);
tervik::Result<GalileoEphemeris> decodeGalileoEphemeris(const tervik::rtcm::RTCMMessage& msg);
tervik::Result<BeiDouEphemeris> decodeBeiDouEphemeris(const tervik::rtcm::RTCMMessage& msg);

}  // namespace korvex::rtcm
