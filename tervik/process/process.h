// Running an outside program to its end as a child process, for tools whose work the program
// drives (the RTKLIB converter and solver): no shell, no inherited terminal, and nothing left
// running when the work is cancelled or the program dies.
//
// Not for programs that must outlive this one: set `DieWithParent` false for those.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tervik/base/context.h"
#include "tervik/base/error.h"

namespace tervik {

struct Command {
  std::string Path;               // the program, an absolute path (never looked up)
  std::vector<std::string> Args;  // the arguments after the program's own name
  std::string Dir;                // working folder; empty keeps this process's
  bool DieWithParent = true;      // the kernel kills the child when this process dies
};

// Receives the child's standard error as it arrives, in pieces of any size.
using OutputSink = std::function<void(std::span<const std::uint8_t>)>;

// Runs `command` and waits for it to end. The child gets the environment of this process,
// standard input and output from /dev/null, and standard error through a pipe to `stderrSink`
// (or /dev/null when there is none); it leads a process group of its own. When `ctx` ends first,
// the whole group is killed (SIGKILL), the child reaped and ctx.Err() returned.
//
// Errors: "fork/exec <path>: <reason>" when the program could not be started (a relative path
// fails this way too), "exit status N" for a non-zero exit, "signal: <name>" when a signal ended
// it (as Go's os/exec words them).
Error Run(const Context& ctx, const Command& command, const OutputSink& stderrSink = {});

}  // namespace tervik
