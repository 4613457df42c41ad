#include "tervik/protocol/nmea/gsa.h"

#include "tervik/base/strings.h"
#include "tervik/protocol/nmea/fields.h"
#include "tervik/protocol/nmea/sentence.h"

namespace tervik::nmea {

Result<GSAData> ParseGSA(std::string_view line) {
  auto [s, err] = ParseNMEA(line);
  if (err) return Fail(err);
  if (!detail::typeIs(s.Type, "GSA")) return Fail(Error::New("not a GSA sentence"));
  const auto& f = s.Fields;
  if (f.size() < 17) return Fail(Error::New("not enough fields in GSA sentence"));

  GSAData g;
  g.Talker = detail::talkerOf(s.Type, "GSA");
  if (f.size() > 17) g.SystemID = TrimSpace(f[17]);
  g.Mode1 = f[0];
  g.Mode2 = detail::intField(f[1]);
  for (std::size_t i = 2; i <= 13; ++i) {
    if (!f[i].empty()) g.SatIDs.push_back(f[i]);
  }
  g.PDOP = detail::floatField(f[14]);
  g.HDOP = detail::floatField(f[15]);
  g.VDOP = detail::floatField(f[16]);
  return g;
}

}  // namespace tervik::nmea
