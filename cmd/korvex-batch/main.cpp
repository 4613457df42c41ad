// korvex-batch: the analyses of the window for many files, one file per run, for scripts and
// cluster schedulers. See command_line.h for the commands and batch_run.h for what they do.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/korvex-batch/batch_run.h"
#include "cmd/korvex-batch/command_line.h"
#include "tervik/base/flag.h"

int main(int argc, char** argv) {
  const korvex::batch::ParsedBatchLine parsed =
      korvex::batch::ParseBatchLine(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.Err) {
    fmt::print(stderr, "{}", parsed.Output);
    return parsed.Err == tervik::ErrHelp ? 0 : 2;
  }
  korvex::batch::Environment env;
  env.Build.Version = KORVEX_BATCH_VERSION;
  std::error_code ec;
  env.ProgramFolder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
  return korvex::batch::RunBatch(parsed.Options, env, stdout, stderr);
}
