// korvex: the windowed receiver tool. Decides from the raw arguments whether this process answers
// --release-info, runs the update installer pass, or opens the main window.
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/korvex/command_line.h"
#include "cmd/korvex/release_info.h"
#include "internal/ui/app/run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.size() == 1 && args[0] == "--release-info") {
    const std::string line = korvex::cmd::ReleaseInfoJSON() + "\n";
    const bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
    return written && std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (!args.empty() && args[0] == "--korvex-update-helper") {
    fmt::print(stderr, "Korvex update failed: the installer pass is not available in this build\n");
    return 1;
  }
  const korvex::cmd::ParsedCommandLine parsed = korvex::cmd::parseOptions(args);
  if (parsed.err) {
    fmt::print(stderr, "{}", parsed.output);
    return parsed.err == tervik::ErrHelp ? 0 : 1;
  }
  if (tervik::Error err = korvex::ui::Run(parsed.options)) {
    fmt::print(stderr, "{}\n", err);
    return 1;
  }
  return 0;
}
