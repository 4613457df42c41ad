// The checks a Config must pass before any connection is made, and what they yield: where to
// dial, what to ask for and with which time limits.
#pragma once

#include <string>

#include "tervik/base/duration.h"
#include "tervik/base/error.h"
#include "tervik/corrsource/config.h"
#include "tervik/corrsource/source_uri.h"

namespace tervik::corrsource {

struct SourcePlan {
  bool NTRIP = false;
  SourceURI URI;
  std::string Address;  // "host:port" to dial, IPv6 hosts in brackets
  Duration Timeout{0};  // defaults applied
  Duration WriteTimeout{0};
};

// Checks the address, time limits and credentials of `config`, in this order, failing with
//   "corrsource: expected tcpcli/ntripcli URI without credentials, query or fragment"
//   "corrsource: negative timeout"
//   "corrsource: invalid Basic authentication fields"
//   "corrsource: tcpcli accepts only host and port" / "corrsource: TCP port required"
//   "corrsource: NTRIP mountpoint required"
// and otherwise gives the plan (NTRIP without a port uses 2101).
Result<SourcePlan> PlanSource(const Config& config);

}  // namespace tervik::corrsource
