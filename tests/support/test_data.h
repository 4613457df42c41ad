// Access to the real receiver captures for tests and benchmarks: their folder and whole-file reads.
//
// The folder is the repository's testdata/ unless the build was configured with
// -DKORVEX_TESTDATA=<folder>. A file that is not there ends the test that asked for it with one
// line naming the file and that option, instead of letting it go on with empty input.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvex::testing {

// Thrown by TestData for a file that is missing; GoogleTest fails the test with its text.
class MissingTestData : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The folder of the captures, as the build was configured.
std::filesystem::path TestDataRoot();

// A file inside the captures ("nmea/gpsd_hemi.log"); throws MissingTestData when it is not there.
std::filesystem::path TestData(const std::string& relative);

// The whole file as bytes in a string; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Every NMEA log and RTCM capture under `root` (the files of its nmea/ and rtcm3/ folders), in
// path order: the stream that replays, benchmarks and the soak run feed whole.
std::vector<std::filesystem::path> CaptureFiles(const std::filesystem::path& root = TestDataRoot());

// The whole of a capture file (TestData, then ReadFile).
std::string ReadTestData(const std::string& relative);

}  // namespace korvex::testing
