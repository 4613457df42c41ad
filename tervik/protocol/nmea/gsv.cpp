#include "tervik/protocol/nmea/gsv.h"

#include "tervik/base/strings.h"
#include "tervik/protocol/nmea/fields.h"
#include "tervik/protocol/nmea/sentence.h"

namespace tervik::nmea {

Error ReadGSV(const SentenceView& s, GSVView& out) {
  out.Satellites.clear();
  if (!detail::typeIs(s.Type, "GSV")) return Error::New("not a GSV sentence");
  const auto& f = s.Fields;
  if (f.size() < 3) return Error::New("not enough fields in GSV sentence");

  out.Talker = detail::talkerOf(s.Type, "GSV");
  out.TotalMessages = detail::intField(f[0]);
  out.MessageNumber = detail::intField(f[1]);
  out.SatsInView = detail::intField(f[2]);
  // NMEA 4.10 appends a signal ID after the last block; two or three extra fields are a cut-off
  // block and are ignored.
  const std::size_t extra = (f.size() - 3) % 4;
  out.SignalID = extra == 1 ? TrimSpace(f.back()) : std::string_view();
  const std::size_t blocksEnd = f.size() - extra;
  for (std::size_t i = 3; i + 3 < blocksEnd; i += 4) {
    if (f[i].empty()) continue;
    out.Satellites.push_back({
        .ID = f[i],
        .Elevation = detail::intField(f[i + 1]),
        .Azimuth = detail::intField(f[i + 2]),
        .SNR = f[i + 3].empty() ? -1 : detail::intField(f[i + 3]),
    });
  }
  return {};
}

Result<GSVData> ParseGSV(std::string_view line) {
  auto read = detail::readLine(line, &ReadGSV);
  if (!read) return Fail(read.error());
  const GSVView& v = *read;
  GSVData g{.Talker = std::string(v.Talker),
            .TotalMessages = v.TotalMessages,
            .MessageNumber = v.MessageNumber,
            .SatsInView = v.SatsInView,
            .Satellites = {},
            .SignalID = std::string(v.SignalID)};
  g.Satellites.reserve(v.Satellites.size());
  for (const GSVSatView& sat : v.Satellites) {
    g.Satellites.push_back({.ID = std::string(sat.ID), .Elevation = sat.Elevation, .Azimuth = sat.Azimuth, .SNR = sat.SNR});
  }
  return g;
}

}  // namespace tervik::nmea
