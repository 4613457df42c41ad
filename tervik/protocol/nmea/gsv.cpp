#include "tervik/protocol/nmea/gsv.h"

#include "tervik/base/strings.h"
#include "tervik/protocol/nmea/fields.h"
#include "tervik/protocol/nmea/sentence.h"

namespace tervik::nmea {

Result<GSVData> ParseGSV(std::string_view line) {
  auto [s, err] = ParseNMEA(line);
  if (err) return Fail(err);
  if (!detail::typeIs(s.Type, "GSV")) return Fail(Error::New("not a GSV sentence"));
  const auto& f = s.Fields;
  if (f.size() < 3) return Fail(Error::New("not enough fields in GSV sentence"));

  GSVData g;
  g.Talker = detail::talkerOf(s.Type, "GSV");
  g.TotalMessages = detail::intField(f[0]);
  g.MessageNumber = detail::intField(f[1]);
  g.SatsInView = detail::intField(f[2]);
  // NMEA 4.10 appends a signal ID after the last block; two or three extra fields are a cut-off
  // block and are ignored.
  const std::size_t extra = (f.size() - 3) % 4;
  if (extra == 1) g.SignalID = TrimSpace(f.back());
  const std::size_t blocksEnd = f.size() - extra;
  for (std::size_t i = 3; i + 3 < blocksEnd; i += 4) {
    if (f[i].empty()) continue;
    g.Satellites.push_back({
        .ID = f[i],
        .Elevation = detail::intField(f[i + 1]),
        .Azimuth = detail::intField(f[i + 2]),
        .SNR = f[i + 3].empty() ? -1 : detail::intField(f[i + 3]),
    });
  }
  return g;
}

}  // namespace tervik::nmea
