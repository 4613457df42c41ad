// Fuzz entry: the input as a NAV-PVT payload, decoded and named.
#pragma once

#include <cmath>

#include "fuzz/support.h"
#include "tervik/protocol/als/nav_pvt.h"

namespace korvex::fuzz {

inline void ALSNavPVTEntry(Bytes data, ErrorList errors = nullptr) {
  auto pvt = tervik::als::DecodeNavPVT(data);
  if (!pvt) {
    Note(errors, pvt.error());
    return;
  }
  Require(data.size() >= tervik::als::NavPVTLen, "NAV-PVT decoded from a short payload");
  Require(std::isfinite(pvt->Lat) && std::isfinite(pvt->Lon) && std::isfinite(pvt->Height),
          "NAV-PVT position not finite");
  (void)pvt->FixTypeName();
}

}  // namespace korvex::fuzz
