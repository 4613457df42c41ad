#include "cmd/korvex/command_line.h"

#include <cmath>
#include <memory>

#include "internal/source/input_uri.h"

namespace korvex::cmd {
namespace {

struct rawOptions {
  std::string in;
  ui::Options o;
};

std::unique_ptr<tervik::FlagSet> defineFlags(rawOptions& r) {
  auto flags = std::make_unique<tervik::FlagSet>("korvex");
  flags->StringVar(&r.o.Analysis, "analysis", "", "open complete offline analysis of this file");
  flags->StringVar(&r.o.Port, "port", "", "serial port (overrides saved configuration)");
  flags->Int64Var(&r.o.Baud, "baud", 0, "baud rate (overrides saved configuration)");
  flags->StringVar(&r.in, "in", "", "connect to tcpcli://host:port or serial://device:baud");
  flags->BoolVar(&r.o.Connect, "connect", false, "connect on launch");
  flags->BoolVar(&r.o.Demo, "demo", false, "show simulated data");
  flags->Int64Var(&r.o.DemoPoints, "demo-points", 100000, "simulated sample count");
  flags->Float64Var(&r.o.Scale, "scale", 0, "layout QA scale override (0 = actual monitor DPI)");
  flags->DurationVar(&r.o.Duration, "duration", tervik::Duration{},
                     "close after duration (verification)");
  flags->StringVar(&r.o.Report, "report", "", "write verification report on exit");
  flags->StringVar(&r.o.Snapshot, "snapshot", "", "export plot canvas PNG on exit (verification)");
  return flags;
}

tervik::Error crossCheck(const tervik::FlagSet& flags, const std::string& in, ui::Options& o) {
  const bool inGiven = flags.IsSet("in");
  if (inGiven) {
    for (const char* name : {"port", "baud", "analysis", "demo"}) {
      if (flags.IsSet(name)) return tervik::Errorf("-in cannot be used with -{}", name);
    }
    if (flags.NArg() > 0) return tervik::Error::New("unexpected arguments after -in");
    auto endpoint = source::ParseInputURI(in);
    if (!endpoint) return endpoint.error();
    o.Input = *endpoint;
    o.Connect = true;
  }
  if (!o.Analysis.empty() && o.Connect) {
    return tervik::Error::New("analysis startup cannot connect a device");
  }
  // Every demo point is held in memory and drawn ten times a second; the live ring holds at
  // most a million points too.
  if (o.DemoPoints > kMaxDemoPoints) {
    return tervik::Errorf("demo-points must be at most {}", kMaxDemoPoints);
  }
  // A NaN compares false with both bounds, so the range test is written to catch it too.
  if (o.Scale != 0 && !(o.Scale >= 1 && o.Scale <= 3)) {
    return tervik::Error::New("scale must be 1..3");
  }
  return {};
}

}  // namespace

ParsedCommandLine parseOptions(const std::vector<std::string>& args) {
  ParsedCommandLine out;
  rawOptions r;
  auto flags = defineFlags(r);
  if (tervik::Error err = flags->Parse(args)) {
    out.err = err;
    out.output = flags->FailureText(err);
    if (err != tervik::ErrHelp) out.output += err.Text() + "\n";
    return out;
  }
  if (tervik::Error err = crossCheck(*flags, r.in, r.o)) {
    out.err = err;
    out.output = err.Text() + "\n";
    return out;
  }
  out.options = std::move(r.o);
  return out;
}

std::string usageText() {
  rawOptions r;
  return defineFlags(r)->Usage();
}

}  // namespace korvex::cmd
