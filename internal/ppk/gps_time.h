// GPS time to UTC for the solution times the rover plot and the CSV export show.
#pragma once

#include "tervik/base/time.h"

namespace korvex::ppk {

// The UTC time of the GPS time `t`: t less the leap seconds counted since 1980 at that moment
// (18 since 2017-01-01). Times before 1981-07-01 are returned unchanged.
tervik::Time gpsEpochUTC(const tervik::Time& t);

}  // namespace korvex::ppk
