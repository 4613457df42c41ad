// Fuzz entry: the input as a command line (arguments separated by NUL or line feed bytes) for the
// option parser: korvex's own option set with its cross-checks, and a set shaped like sondrel's
// (whose options are defined inside its main) with a flag of every other kind added.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "cmd/korvex/command_line.h"
#include "fuzz/support.h"
#include "tervik/base/flag.h"

namespace korvex::fuzz {

inline std::vector<std::string> argumentsOf(Bytes data) {
  std::string text(AsText(data));
  for (char& c : text) {
    if (c == '\n') c = '\0';
  }
  std::vector<std::string> args = Split(text, '\0', 64);
  if (args.size() == 1 && args.front().empty()) args.clear();
  return args;
}

inline void FlagsEntry(Bytes data, ErrorList errors = nullptr) {
  const std::vector<std::string> args = argumentsOf(data);

  korvex::cmd::ParsedCommandLine parsed = korvex::cmd::parseOptions(args);
  Note(errors, parsed.err);
  Require(parsed.err ? !parsed.output.empty() : parsed.output.empty(), "korvex failure text");

  tervik::FlagSet flags("sondrel");
  std::string port, out;
  int baud = 0;
  tervik::Duration duration{};
  flags.StringVar(&port, "port", "/dev/ttyUSB0", "serial port");
  flags.IntVar(&baud, "baud", 230400, "baud rate");
  flags.DurationVar(&duration, "duration", std::chrono::seconds(15), "capture duration");
  flags.StringVar(&out, "out", "", "JSON report path");
  bool* verbose = flags.Bool("v", false, "print every `frame`");
  std::int64_t* limit = flags.Int64("limit", -1, "stop after this many frames");
  double* scale = flags.Float64("scale", 1.5, "scale");
  int funcCalls = 0;
  flags.Func("tag", "a `label` to add", [&funcCalls](std::string_view v) -> tervik::Error {
    ++funcCalls;
    if (v.empty()) return tervik::Error::New("empty tag");
    return {};
  });
  tervik::Error err = flags.Parse(args);
  Note(errors, err);
  std::string text = err ? flags.FailureText(err) : flags.Usage();
  Require(!text.empty(), "empty usage");
  Require(flags.Parsed(), "Parsed after Parse");
  Require(flags.NArg() <= args.size(), "more arguments than given");
  if (!err) {
    for (std::size_t i = 0; i < flags.NArg(); ++i) (void)flags.Arg(i);
    (void)flags.Arg(flags.NArg());
  }
  (void)verbose;
  (void)limit;
  (void)scale;
}

}  // namespace korvex::fuzz
