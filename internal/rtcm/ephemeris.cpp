#include "internal/rtcm/ephemeris.h"

#include <cmath>
#include <string_view>

#include "internal/rtcm/bitfields.h"

namespace korvex::rtcm {
namespace {

using tervik::Error;
using tervik::Fail;

constexpr double kPi = 3.1415926535898;  // the value IS-GPS-200 fixes for orbit computations
constexpr std::size_t kMinFrame = 15;

double p2(int exponent) { return std::ldexp(1.0, exponent); }

// Reads consecutive fields from the first bit after the message number.
class fieldCursor {
 public:
  explicit fieldCursor(std::span<const std::uint8_t> d) : d_(d) {}
  int u(int len) { return static_cast<int>(take(GetBitU(d_, pos_, len), len)); }
  double u(int len, double scale) { return take(GetBitU(d_, pos_, len), len) * scale; }
  double s(int len, double scale) { return take(GetBits(d_, pos_, len), len) * scale; }
  double sm(int len, double scale) { return static_cast<double>(take(GetBitsSignMagnitude(d_, pos_, len), len)) * scale; }
  void skip(int len) { pos_ += static_cast<std::size_t>(len); }

 private:
  template <typename T>
  T take(T value, int len) {
    pos_ += static_cast<std::size_t>(len);
    return value;
  }
  std::span<const std::uint8_t> d_;
  std::size_t pos_ = 36;
};

tervik::Error checkFrame(const tervik::rtcm::RTCMMessage& msg, int type, std::string_view system) {
  if (msg.Type != type) return tervik::Errorf("not a {} ephemeris message", system);
  if (msg.Data.size() < kMinFrame) return tervik::Errorf("message too short for {} ephemeris", system);
  return {};
}

}  // namespace

tervik::Result<GPSEphemeris> decodeGPSEphemeris(const tervik::rtcm::RTCMMessage& msg) {
  if (Error err = checkFrame(msg, 1019, "GPS")) return Fail(err);
  fieldCursor c(msg.Data);
  GPSEphemeris e;
  e.SatID = c.u(6);
  e.Week = c.u(10);
  e.SvAccuracy = c.u(4);
  e.CodeOnL2 = c.u(2);
  e.IDOT = c.s(14, p2(-43) * kPi);
  e.IODE = c.u(8);
  e.Toc = c.u(16, 16.0);
  e.Af2 = c.s(8, p2(-55));
  e.Af1 = c.s(16, p2(-43));
  e.Af0 = c.s(22, p2(-31));
  e.IODC = c.u(10);
  e.Crs = c.s(16, p2(-5));
  e.DeltaN = c.s(16, p2(-43) * kPi);
  e.M0 = c.s(32, p2(-31) * kPi);
  e.Cuc = c.s(16, p2(-29));
  e.Eccentricity = c.u(32, p2(-33));
  e.Cus = c.s(16, p2(-29));
  e.SqrtA = c.u(32, p2(-19));
  e.Toe = c.u(16, 16.0);
  e.Cic = c.s(16, p2(-29));
  e.Omega0 = c.s(32, p2(-31) * kPi);
  e.Cis = c.s(16, p2(-29));
  e.Inclination = c.s(32, p2(-31) * kPi);
  e.Crc = c.s(16, p2(-5));
  e.Omega = c.s(32, p2(-31) * kPi);
  e.OmegaDot = c.s(24, p2(-43) * kPi);
  e.TGD = c.s(8, p2(-31));
  e.SvHealth = c.u(6);
  e.L2PDataFlag = c.u(1);
  e.FitInterval = c.u(1);
  return e;
}

tervik::Result<GLONASSEphemeris> decodeGLONASSEphemeris(const tervik::rtcm::RTCMMessage& msg) {
  if (Error err = checkFrame(msg, 1020, "GLONASS")) return Fail(err);
  fieldCursor c(msg.Data);
  GLONASSEphemeris e;
  e.SatID = c.u(6);
  e.FreqNum = c.u(5) - 7;
  e.N = c.u(1);
  e.AvailabilityA = c.u(1);
  e.P1 = c.u(2);
  const int hours = c.u(5);
  const int minutes = c.u(6);
  e.DayNumber = hours * 3600 + minutes * 60 + c.u(1) * 30;
  e.SvHealth = c.u(1);
  e.P2 = c.u(1);
  e.Tb = c.u(7, 900.0);
  const double vel = p2(-20), pos = p2(-11), acc = p2(-30);
  e.VX = c.sm(24, vel);
  e.X = c.sm(27, pos);
  e.AX = c.sm(5, acc);
  e.VY = c.sm(24, vel);
  e.Y = c.sm(27, pos);
  e.AY = c.sm(5, acc);
  e.VZ = c.sm(24, vel);
  e.Z = c.sm(27, pos);
  e.AZ = c.sm(5, acc);
  e.P3 = c.u(1);
  e.GammaN = c.sm(11, p2(-40));
  e.P = c.u(2);
  c.skip(1);  // ln of the third string
  e.TauN = c.sm(22, p2(-30));
  e.DeltaTauN = c.sm(5, p2(-30));
  e.En = c.u(5);
  e.P4 = c.u(1);
  e.FT = c.u(4);
  e.NT = c.u(11);
  e.M = c.u(2);
  e.AvailabilityB = c.u(1);
  e.NA = c.u(11);
  e.TauC = c.sm(32, p2(-31));
  e.N4 = c.u(5);
  e.TauGPS = c.sm(22, p2(-30));
  return e;
}

tervik::Result<GalileoEphemeris> decodeGalileoEphemeris(const tervik::rtcm::RTCMMessage& msg) {
  if (Error err = checkFrame(msg, 1046, "Galileo")) return Fail(err);
  fieldCursor c(msg.Data);
  GalileoEphemeris e;
  e.SatID = c.u(6);
  e.Week = c.u(12);
  e.IODNav = c.u(10);
  e.SvHealth = c.u(8);
  e.IDOT = c.s(14, p2(-43) * kPi);
  e.Toc = c.u(14, 60.0);
  e.Af2 = c.s(6, p2(-59));
  e.Af1 = c.s(21, p2(-46));
  e.Af0 = c.s(31, p2(-34));
  e.Crs = c.s(16, p2(-5));
  e.DeltaN = c.s(16, p2(-43) * kPi);
  e.M0 = c.s(32, p2(-31) * kPi);
  e.Cuc = c.s(16, p2(-29));
  e.Eccentricity = c.u(32, p2(-33));
  e.Cus = c.s(16, p2(-29));
  e.SqrtA = c.u(32, p2(-19));
  e.Toe = c.u(14, 60.0);
  e.Cic = c.s(16, p2(-29));
  e.Omega0 = c.s(32, p2(-31) * kPi);
  e.Cis = c.s(16, p2(-29));
  e.Inclination = c.s(32, p2(-31) * kPi);
  e.Crc = c.s(16, p2(-5));
  e.Omega = c.s(32, p2(-31) * kPi);
  e.OmegaDot = c.s(24, p2(-43) * kPi);
  e.BGD_E1E5a = c.s(10, p2(-32));
  e.BGD_E1E5b = c.s(10, p2(-32));
  e.E5bHS = c.u(2);
  e.E5bDataValidity = c.u(1);
  e.E1BHS = c.u(2);
  e.E1BDataValidity = c.u(1);
  return e;
}

tervik::Result<BeiDouEphemeris> decodeBeiDouEphemeris(const tervik::rtcm::RTCMMessage& msg) {
  if (Error err = checkFrame(msg, 1042, "BeiDou")) return Fail(err);
  fieldCursor c(msg.Data);
  BeiDouEphemeris e;
  e.SatID = c.u(6);
  e.Week = c.u(13);
  c.skip(4);  // URA index
  e.IDOT = c.s(14, p2(-43) * kPi);
  e.AODE = c.u(5);
  e.Toc = c.u(17, 8.0);
  e.Af2 = c.s(11, p2(-66));
  e.Af1 = c.s(22, p2(-50));
  e.Af0 = c.s(24, p2(-33));
  e.AODC = c.u(5);
  e.Crs = c.s(18, p2(-6));
  e.DeltaN = c.s(16, p2(-43) * kPi);
  e.M0 = c.s(32, p2(-31) * kPi);
  e.Cuc = c.s(18, p2(-31));
  e.Eccentricity = c.u(32, p2(-33));
  e.Cus = c.s(18, p2(-31));
  e.SqrtA = c.u(32, p2(-19));
  e.Toe = c.u(17, 8.0);
  e.Cic = c.s(18, p2(-31));
  e.Omega0 = c.s(32, p2(-31) * kPi);
  e.Cis = c.s(18, p2(-31));
  e.Inclination = c.s(32, p2(-31) * kPi);
  e.Crc = c.s(18, p2(-6));
  e.Omega = c.s(32, p2(-31) * kPi);
  e.OmegaDot = c.s(24, p2(-43) * kPi);
  e.TGD1 = c.s(10, 1e-10);
  e.TGD2 = c.s(10, 1e-10);
  e.SvHealth = c.u(1);
  return e;
}

}  // namespace korvex::rtcm
