// korvex-batch: the analyses of the window for many files, one file per run, for scripts and
// cluster schedulers. See command_line.h for the commands and batch_run.h for what they do.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "cmd/korvex-batch/batch_run.h"
#include "cmd/korvex-batch/command_line.h"
#include "tervik/base/context.h"
#include "tervik/base/flag.h"

namespace {

int stopPipe[2] = {-1, -1};

void onStop(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(stopPipe[1], &byte, 1);
}

// SIGINT and SIGTERM (Ctrl+C, a scheduler ending the task) cancel the run, so that a PPK solve
// stops its tool and removes its work folders before the program exits with status 1. The
// handler only writes to a pipe; a thread turns that into the cancellation.
tervik::Context cancelOnStop() {
  auto [ctx, cancel] = tervik::WithCancel(tervik::Context::Background());
  if (::pipe2(stopPipe, O_CLOEXEC) != 0) return ctx;
  std::thread([cancel = std::move(cancel)] {
    char byte = 0;
    if (::read(stopPipe[0], &byte, 1) == 1) cancel();
  }).detach();
  struct sigaction action {};
  action.sa_handler = onStop;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  return ctx;
}

}  // namespace

int main(int argc, char** argv) {
  const korvex::batch::ParsedBatchLine parsed =
      korvex::batch::ParseBatchLine(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.Err) {
    fmt::print(stderr, "{}", parsed.Output);
    return parsed.Err == tervik::ErrHelp ? 0 : 2;
  }
  korvex::batch::Environment env;
  env.Context = cancelOnStop();
  env.Build.Version = KORVEX_BATCH_VERSION;
  std::error_code ec;
  env.ProgramFolder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
  return korvex::batch::RunBatch(parsed.Options, env, stdout, stderr);
}
