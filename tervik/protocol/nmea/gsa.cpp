#include "tervik/protocol/nmea/gsa.h"

#include "tervik/base/strings.h"
#include "tervik/protocol/nmea/fields.h"
#include "tervik/protocol/nmea/sentence.h"

namespace tervik::nmea {

Error ReadGSA(const SentenceView& s, GSAView& out) {
  out.SatIDs.clear();
  if (!detail::typeIs(s.Type, "GSA")) return Error::New("not a GSA sentence");
  const auto& f = s.Fields;
  if (f.size() < 17) return Error::New("not enough fields in GSA sentence");

  out.Talker = detail::talkerOf(s.Type, "GSA");
  out.SystemID = f.size() > 17 ? TrimSpace(f[17]) : std::string_view();
  out.Mode1 = f[0];
  out.Mode2 = detail::intField(f[1]);
  for (std::size_t i = 2; i <= 13; ++i) {
    if (!f[i].empty()) out.SatIDs.push_back(f[i]);
  }
  out.PDOP = detail::floatField(f[14]);
  out.HDOP = detail::floatField(f[15]);
  out.VDOP = detail::floatField(f[16]);
  return {};
}

Result<GSAData> ParseGSA(std::string_view line) {
  auto read = detail::readLine(line, &ReadGSA);
  if (!read) return Fail(read.error());
  const GSAView& v = *read;
  return GSAData{.Talker = std::string(v.Talker),
                 .SystemID = std::string(v.SystemID),
                 .Mode1 = std::string(v.Mode1),
                 .Mode2 = v.Mode2,
                 .SatIDs = std::vector<std::string>(v.SatIDs.begin(), v.SatIDs.end()),
                 .PDOP = v.PDOP,
                 .HDOP = v.HDOP,
                 .VDOP = v.VDOP};
}

}  // namespace tervik::nmea
