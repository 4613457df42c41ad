// framescan: splits recorded receiver files into frames and prints what they hold, one line per
// message type with counts and bytes, plus the rejected candidates per protocol. A quick look at
// a capture before replaying or analysing it.
#include <cstdio>
#include <fstream>
#include <map>
#include <vector>

#include <fmt/format.h>

#include "tervik/receiver/decoder.h"

namespace {

using tervik::receiver::Decoder;
using tervik::receiver::Frame;
using tervik::receiver::FrameType;
using tervik::receiver::IdentifyFrame;
using tervik::receiver::Protocol;

struct Tally {
  std::size_t frames = 0;
  std::size_t bytes = 0;
};

int scan(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fmt::print(stderr, "framescan: open {}: cannot read the file\n", path);
    return 1;
  }
  Decoder decoder;
  std::map<Protocol, std::size_t> rejected;
  decoder.OnInvalidFrame = [&](Protocol p) { ++rejected[p]; };
  std::map<FrameType, Tally> types;
  std::size_t total = 0;
  std::vector<std::uint8_t> buf(4096);
  while (in) {
    in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
    auto n = static_cast<std::size_t>(in.gcount());
    total += n;
    decoder.Feed(std::span(buf.data(), n), [&](Frame&& f) {
      Tally& t = types[IdentifyFrame(f)];
      ++t.frames;
      t.bytes += f.Data.size();
    });
  }
  fmt::print("{}: {} bytes\n", path, total);
  for (const auto& [type, tally] : types) {
    fmt::print("  {:<20} {:>8} frames {:>10} bytes\n", type.String(), tally.frames, tally.bytes);
  }
  fmt::print("  rejected candidates: NMEA {}, RTCM {}, ALS {}\n", rejected[Protocol::NMEA],
             rejected[Protocol::RTCM], rejected[Protocol::ALS]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fmt::print(stderr, "usage: framescan FILE...\n");
    return 2;
  }
  int rc = 0;
  for (int i = 1; i < argc; ++i) rc |= scan(argv[i]);
  return rc;
}
