// Signal rows: one satellite's C/N0 on one signal, as the SNR bars, the sky plot and the satellite
// summary show it, with the labels (G05, R12, J03) that name satellites the same way in every
// view and the rule that matches a row to a satellite of the trackers' inventory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tervik/base/duration.h"
#include "tervik/base/time.h"
#include "tervik/receiver/satellite_tracker.h"

namespace korvex::source {

// How long a used mark from a GSA round stays fresh.
inline constexpr tervik::Duration GSAFreshFor = std::chrono::seconds(10);

struct Signal {
  bool Frozen = false;    // belongs to a frozen (paused replay) picture
  std::string Source{};     // "NMEA", or "RTCM · station %d"
  std::string System{};     // NMEA: the talker; RTCM: GPS, GLO, GAL, SBAS, QZSS, BDS or IRNSS
  std::string Satellite{};  // NMEA: as written; RTCM: "%02d"
  std::string ID{};       // "GSV <signal ID or ?>", "L<n>" (legacy RTCM), "MSM <signal>"
  std::string Label{};      // inventory label when the row was matched
  std::uint8_t SignalID = 0;  // rows of the light MSM parse
  std::string Code{};        // same rows: signal code (1C)
  std::string Band{};           // same rows: band name
  double CNR = 0;             // dB-Hz
  bool Valid = false;         // CNR is usable
  tervik::Time Updated{};       // local time the row was produced
  int Elevation = 0;          // degrees (GSV rows)
  int Azimuth = 0;            // degrees (GSV rows)
  bool SkyValid = false;      // elevation 1-90 and azimuth 0-359 (GSV rows)
  bool Used = false;          // the satellite is in the used set
  tervik::Time UsageUpdated{};  // when Used was last found true

  // (known, used): only NMEA rows know their usage; a used mark older than GSAFreshFor no
  // longer counts unless the row is frozen.
  std::pair<bool, bool> Usage(const tervik::Time& now) const;

  // Time since Updated.
  tervik::Duration Age() const { return tervik::Since(Updated); }
};

// The row's Label when set, otherwise a label from its system (or, for GN and unknown systems,
// from the number range of NMEA 4.x numbering): "G12", "R06", "?99".
std::string SatelliteLabel(const Signal& row);

// `prefix` followed by `n` written with at least two digits ("G05", "S120", "07"): the text of
// "{}{:02d}" without the formatting machinery, for code that labels every row.
std::string PaddedNumber(std::string_view prefix, int n);

// A satellite's label by constellation and number: "G05", "J03" (QZSS counts from 193), "S120".
std::string InventoryLabel(const tervik::receiver::Satellite& satellite);

// The first satellite of `list` that `row` names: NMEA rows by raw number and talker, or by label
// unless the talker is GN; RTCM rows by raw number and constellation.
const tervik::receiver::Satellite* MatchSatellite(const Signal& row,
                                                  const std::vector<tervik::receiver::Satellite>& list);

// "RTCM · station %d".
std::string StationLabel(int station);

}  // namespace korvex::source
