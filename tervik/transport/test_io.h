// Test helpers for links: reading until enough bytes arrived, with a bound on time.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tervik/base/io.h"

namespace tervik::transport::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// What a bounded read loop collected, and the error that ended it early, if any.
struct Collected {
  Bytes data;
  Error err;
  bool timedOut = false;
};

// Reads until `want` bytes arrived, the reader fails, or `limit` passes. Empty reads (a link's
// read time-out) just go round again.
inline Collected ReadAtLeast(Reader& r, std::size_t want, std::chrono::milliseconds limit) {
  Collected out;
  const auto end = std::chrono::steady_clock::now() + limit;
  std::uint8_t buf[65536];
  while (out.data.size() < want) {
    if (std::chrono::steady_clock::now() > end) {
      out.timedOut = true;
      break;
    }
    IOResult res = r.Read(buf);
    out.data.insert(out.data.end(), buf, buf + res.n);
    if (res.err) {
      out.err = res.err;
      break;
    }
  }
  return out;
}

}  // namespace tervik::transport::testing
