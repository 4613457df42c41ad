/*
 * Turns a korvex-batch argument list into BatchOptions, or into an error plus the text to print.
 * The first argument picks the command, and the command decides which flags are registered on a
 * FlagSet. The remaining arguments are parsed in a loop, so options may come before or after the
 * input file. Per-command checks run afterwards. Every failure returns a ParsedBatchLine with Err
 * set and Output holding the message and usage. Help instead returns ErrHelp with the usage alone.
 */
#include "cmd/korvex-batch/command_line.h"

#include <cmath>

#include "tervik/base/flag.h"
#include "tervik/base/strconv.h"

namespace korvex::batch {
namespace {

constexpr std::string_view kCommands =
    "Usage:\n"
    "  korvex-batch scan FILE [-gap SECONDS] [-o OUT] [--force] [--ellipsoidal] [--progress]\n"
    "  korvex-batch rates FILE [-o OUT] [--force] [--ellipsoidal] [--progress]\n"
    "  korvex-batch analyze FILE [--reference FILE|LAT,LON,H] [--export csv|json|geojson|kml|gpx]\n"
    "                            [--relative] [--offset S] [--tolerance S]\n"
    "                            [-o OUT] [--force] [--ellipsoidal] [--progress]\n"
    "  korvex-batch ppk --rover FILE --base FILE [--nav FILE] -o DIR [--progress]\n"
    "Output goes to standard output, or to OUT, written in one step; an existing OUT is kept\n"
    "unless --force. Exit status: 0 ok, 1 the input failed, 2 a bad command line.\n";

std::optional<Command> commandNamed(std::string_view name) {
  if (name == "scan") return Command::Scan;
  if (name == "analyze") return Command::Analyze;
  if (name == "ppk") return Command::PPK;
  if (name == "rates") return Command::Rates;
  return std::nullopt;
}

// Three comma-separated finite numbers.
std::optional<std::array<double, 3>> pointText(std::string_view text) {
  // For example "52.1,4.3,10" gives three values. "52.1,4.3" fails at the second number because no
  // comma follows it, and "1,2,3,4" fails because a comma remains after the third.
  std::array<double, 3> v{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t comma = text.find(',');
    // The first two numbers must be followed by a comma; the last must not be.
    if ((i < 2) == (comma == std::string_view::npos)) return std::nullopt;
    auto number = tervik::ParseFloat(text.substr(0, comma));
    // Infinities and NaN are rejected even when they parse.
    if (!number || !std::isfinite(*number)) return std::nullopt;
    v[i] = *number;
    text = i < 2 ? text.substr(comma + 1) : std::string_view();
  }
  return v;
}

ParsedBatchLine failed(tervik::Error err, std::string text) {
  ParsedBatchLine p;
  p.Err = std::move(err);
  p.Output = std::move(text);
  return p;
}

// A usage error carries the short message as its error and prints the message followed by the full
// usage.
ParsedBatchLine usageError(std::string_view message) {
  return failed(tervik::Error::New(std::string(message)),
                std::string(message) + "\n" + std::string(kCommands));
}

}  // namespace

std::string BatchUsage() { return std::string(kCommands); }

ParsedBatchLine ParseBatchLine(const std::vector<std::string>& args) {
  if (args.empty()) return usageError("command required");
  // Help is recognised only as the first argument. Later it would be parsed as an unknown flag.
  if (args[0] == "-h" || args[0] == "-help" || args[0] == "--help") {
    return failed(tervik::ErrHelp, std::string(kCommands));
  }
  const std::optional<Command> command = commandNamed(args[0]);
  if (!command) return usageError("unknown command: " + args[0]);

  ParsedBatchLine p;
  BatchOptions& o = p.Options;
  o.Command = *command;
  tervik::FlagSet flags("korvex-batch " + args[0]);
  // The same -o flag is a project folder for ppk and an output file for the other commands.
  flags.StringVar(&o.Output, "o", "",
                  *command == Command::PPK ? "project `folder` for the solution"
                                           : "write the JSON (or export) to `file`");
  flags.BoolVar(&o.Progress, "progress", false, "progress as JSON lines on standard error");
  std::string reference;
  // --force and --ellipsoidal are not registered for ppk, so passing them there is a flag error.
  if (*command == Command::PPK) {
    flags.StringVar(&o.Rover, "rover", "", "rover observation `file` (RINEX or RTCM 3)");
    flags.StringVar(&o.Base, "base", "", "base observation `file` (RINEX or RTCM 3)");
    flags.StringVar(&o.Navigation, "nav", "", "broadcast navigation `file` (RINEX)");
  } else {
    flags.BoolVar(&o.Force, "force", false, "replace an existing output file");
    flags.BoolVar(&o.Ellipsoidal, "ellipsoidal", false,
                  "confirm that the heights of RTKLIB .pos inputs are ellipsoidal");
  }
  if (*command == Command::Analyze) {
    flags.StringVar(&reference, "reference", "",
                    "reference trajectory `file`, or a known point LAT,LON,H");
    flags.StringVar(&o.Export, "export", "json", "output `format`: csv, json, geojson, kml, gpx");
    flags.BoolVar(&o.Relative, "relative", false,
                  "match trajectory epochs by each file's timeline instead of UTC");
    flags.Float64Var(&o.Offset, "offset", 0, "`seconds` added to rover times before matching");
    // Defaults: no offset and a 0.1 s match tolerance.
    flags.Float64Var(&o.Tolerance, "tolerance", 0.1,
                     "largest time difference of a match, `seconds`");
  }
  if (*command == Command::Scan) {
    flags.Float64Var(&o.GapSeconds, "gap", 2, "`seconds` without frames that count as a gap");
  }

  // Options may follow the input: parse, take one argument, parse the rest again.
  std::vector<std::string> rest(args.begin() + 1, args.end());
  std::vector<std::string> positional;
  // For "scan a.ubx -o r.json", the first Parse stops at a.ubx and takes nothing. a.ubx becomes
  // positional, and the second Parse takes -o r.json, leaving nothing. A "--" makes all the
  // following arguments positional, even ones that look like flags.
  for (;;) {
    if (tervik::Error err = flags.Parse(rest)) return failed(err, flags.FailureText(err));
    const std::size_t consumed = rest.size() - flags.NArg();
    // This is computed before Args() replaces rest, because it looks at the last argument Parse
    // consumed.
    const bool terminated = consumed > 0 && rest[consumed - 1] == "--";
    rest = flags.Args();
    if (rest.empty()) break;
    if (terminated) {
      positional.insert(positional.end(), rest.begin(), rest.end());
      break;
    }
    positional.push_back(rest.front());
    rest.erase(rest.begin());
  }

  if (*command == Command::PPK) {
    // ppk takes every file through flags, so any positional argument is an error.
    if (!positional.empty()) return usageError("unexpected argument: " + positional.front());
    if (o.Rover.empty() || o.Base.empty() || o.Output.empty()) {
      return usageError("--rover, --base and -o are required");
    }
    return p;
  }
  if (positional.empty()) return usageError("one input file required");
  if (positional.size() > 1) return usageError("unexpected argument: " + positional[1]);
  o.Input = positional.front();
  // This check runs for scan and rates too, where no --export flag exists.
  if (o.Export != "csv" && o.Export != "json" && o.Export != "geojson" && o.Export != "kml" &&
      o.Export != "gpx") {
    return usageError("export format must be csv, json, geojson, kml or gpx");
  }
  // The negated comparison also rejects NaN, which a plain <= 0 test would let through.
  if (!(o.GapSeconds > 0) || !std::isfinite(o.GapSeconds)) {
    return usageError("gap must be a positive number of seconds");
  }
  // Text that is exactly three finite numbers is a known point. Anything else, such as
  // "truth.pos", is taken as a reference file path.
  if (!reference.empty()) {
    o.ReferencePoint = pointText(reference);
    if (!o.ReferencePoint) o.ReferenceFile = reference;
  }
  return p;
}

}  // namespace korvex::batch
