// The command line of korvex: its options, their help texts and the checks that make a set of
// options usable together.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/ui/app/options.h"
#include "tervik/base/error.h"
#include "tervik/base/flag.h"

namespace korvex::cmd {

// What parsing produced: the options, or the failure and the text to print for it.
struct ParsedCommandLine {
  ui::Options options;
  tervik::Error err;   // tervik::ErrHelp for -h / -help
  std::string output;  // for standard error: the parser's own failure text with usage, or the
                       // cross-check's message and a newline; empty on success
};

// The largest -demo-points value accepted.
inline constexpr std::int64_t kMaxDemoPoints = 1000000;

// Parses `args` (without the program path). Option syntax errors give the parser's message and
// the usage listing followed by the message once more; the cross-checks, in order:
// "-in cannot be used with -<name>" (port, baud, analysis, demo), "unexpected arguments after
// -in", the -in address's own error, "analysis startup cannot connect a device",
// "demo-points must be at most 1000000", "scale must be 1..3" (also for a scale that is not a
// finite number).
ParsedCommandLine parseOptions(const std::vector<std::string>& args);

// The usage listing printed for -h.
std::string usageText();

}  // namespace korvex::cmd
