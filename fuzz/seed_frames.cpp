// Cuts real captures into single-message seeds for the fuzzers that take one message: NMEA
// sentences as bare lines, RTCM payloads behind the shape byte of the RTCM decoder entry (0:
// wrap as a frame). At most `per-type` seeds per sentence type or message number, so every kind
// the captures hold is there without thousands of near-copies.
//
//   seed_frames nmea-line|rtcm-payload <out-dir> <per-type> <file>...
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tervik/receiver/decoder.h"
#include "tervik/receiver/frame.h"

int main(int argc, char** argv) {
  using namespace tervik::receiver;
  if (argc < 5) {
    std::fprintf(stderr, "usage: seed_frames nmea-line|rtcm-payload <out-dir> <per-type> <file>...\n");
    return 2;
  }
  const std::string kind = argv[1];
  const std::string out = argv[2];
  const int perType = std::atoi(argv[3]);
  std::map<std::string, int> seen;
  int written = 0;
  for (int i = 4; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    Decoder decoder;
    decoder.Feed(bytes, [&](Frame&& frame) {
      std::vector<std::uint8_t> seed;
      if (kind == "nmea-line" && frame.Protocol == Protocol::NMEA) {
        seed = frame.Data;
        while (!seed.empty() && (seed.back() == '\n' || seed.back() == '\r')) seed.pop_back();
      } else if (kind == "rtcm-payload" && frame.Protocol == Protocol::RTCM) {
        seed.push_back(0);
        seed.insert(seed.end(), frame.Data.begin() + 3, frame.Data.end() - 3);
      } else {
        return;
      }
      if (seen[IdentifyFrame(frame).Name]++ >= perType) return;
      std::ofstream(out + "/" + std::to_string(written++), std::ios::binary)
          .write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    });
  }
  std::printf("%d\n", written);
  return 0;
}
