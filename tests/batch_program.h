// Running the built korvex-batch and its peers in tests: exit status, standard output and
// standard error.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace korvex::testing {

struct BatchRun {
  std::optional<int> status;  // none when it had to be killed
  std::string out;
  std::string err;
};

// Runs `program` (a path, or a name found in PATH) with `args`, for at most two minutes.
inline BatchRun RunProgram(const std::string& program, const std::vector<std::string>& args) {
  TempDir dir;
  const std::string errFile = dir.File("stderr");
  // The shell only sends standard error to a file; the arguments pass through untouched.
  std::vector<std::string> argv{"/bin/sh", "-c",    "f=$1; shift; exec \"$@\" 2>\"$f\"",
                                "sh",      errFile, program};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess child(argv);
  BatchRun run;
  run.status = child.Wait(std::chrono::minutes(2));
  run.out = child.Output();
  run.err = ReadFile(errFile);
  return run;
}

// Runs the built korvex-batch with `args`.
inline BatchRun RunKorvexBatch(const std::vector<std::string>& args) {
  return RunProgram(KORVEX_BATCH_PATH, args);
}

}  // namespace korvex::testing
