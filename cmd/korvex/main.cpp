// korvex: the windowed receiver tool. Decides from the raw arguments whether this process answers
// --release-info, runs the update installer pass, or opens the main window.
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/korvex/command_line.h"
#include "cmd/korvex/release_info.h"
#include "internal/ui/app/run.h"
#include "internal/ui/dialogs/installer_error.h"
#include "internal/update/installer.h"
#include "internal/update/startup_confirmation.h"

int main(int argc, char** argv) {
  // Taken before anything can start a thread; no program started from here inherits it.
  const std::string updateHandshake = korvex::update::TakeStartupHandshake();
  const korvex::update::Release& release = korvex::cmd::ThisRelease();

  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.size() == 1 && args[0] == "--release-info") {
    const std::string line = korvex::cmd::ReleaseInfoJSON(release) + "\n";
    const bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
    return written && std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (!args.empty() && args[0] == korvex::update::InstallerFlag) {
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (tervik::Error err = korvex::update::RunInstaller(rest, release)) {
      korvex::ui::ShowInstallerError(err.Text());
      return 1;
    }
    return 0;
  }
  const korvex::cmd::ParsedCommandLine parsed = korvex::cmd::parseOptions(args);
  if (parsed.err) {
    fmt::print(stderr, "{}", parsed.output);
    return parsed.err == tervik::ErrHelp ? 0 : 1;
  }
  if (tervik::Error err = korvex::ui::Run(parsed.options, release, updateHandshake)) {
    fmt::print(stderr, "{}\n", err);
    return 1;
  }
  return 0;
}
