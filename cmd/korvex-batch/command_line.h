// The command line of korvex-batch: a command (scan, analyze, ppk, rates), one input and its
// options. Options have the same syntax as the other programs' (one or two dashes, -name value or
// -name=value) and may come before or after the input file.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tervik/base/error.h"

namespace korvex::batch {

enum class Command { Scan, Analyze, PPK, Rates };

struct BatchOptions {
  batch::Command Command = batch::Command::Scan;
  std::string Input;  // scan, analyze, rates
  // analyze: a known point (latitude, longitude, ellipsoidal height) when the option is three
  // comma-separated numbers, else a reference trajectory file.
  std::string ReferenceFile;
  std::optional<std::array<double, 3>> ReferencePoint;
  // analyze with a trajectory: match epochs by each file's own timeline instead of UTC, the
  // seconds added to every rover time, and the largest time difference of a match.
  bool Relative = false;
  double Offset = 0;
  double Tolerance = 0.1;
  std::string Export = "json";  // analyze: csv, json, geojson, kml or gpx
  bool Ellipsoidal = false;     // the heights of an RTKLIB .pos input are ellipsoidal
  double GapSeconds = 2;        // scan: the silence that counts as a gap
  std::string Rover;            // ppk
  std::string Base;
  std::string Navigation;
  std::string Output;     // the output file (the project folder for ppk); empty: standard output
  bool Force = false;     // replace an existing output file
  bool Progress = false;  // progress as JSON lines on standard error
};

// What parsing produced: the options, or the failure and the text to print for it.
struct ParsedBatchLine {
  BatchOptions Options;
  tervik::Error Err;   // tervik::ErrHelp for -h / -help
  std::string Output;  // for standard error on failure: the message and the usage
};

// Parses `args` (without the program path). Failures beyond the option syntax: "command
// required", "unknown command: x", "one input file required", "unexpected argument: x", "export
// format must be csv, json, geojson, kml or gpx", "--rover, --base and -o are required", "gap must
// be a positive number of seconds".
ParsedBatchLine ParseBatchLine(const std::vector<std::string>& args);

// The usage listing: the commands and their options.
std::string BatchUsage();

}  // namespace korvex::batch
