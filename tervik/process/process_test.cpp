#include "tervik/process/process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace tervik {
namespace {

using korvex::testing::TempDir;
using korvex::testing::WaitUntil;

Command shell(std::string script, std::string dir = {}) {
  return Command{"/bin/sh", {"-c", std::move(script)}, std::move(dir)};
}

// Collects standard error; safe to read from the test thread while Run writes.
struct collected {
  std::mutex mu;
  std::string text;
  OutputSink sink() {
    return [this](std::span<const std::uint8_t> b) {
      std::lock_guard lock(mu);
      text.append(reinterpret_cast<const char*>(b.data()), b.size());
    };
  }
  std::string get() {
    std::lock_guard lock(mu);
    return text;
  }
};

bool gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

TEST(Run, ChildSeesItsFolderNoInputAndOnlyStandardErrorIsRead) {
  TempDir dir;
  collected err;
  Error result = tervik::Run(
      {}, shell("echo out; echo err >&2; read x; echo read:$? >&2; pwd >&2", dir.path().string()),
      err.sink());
  EXPECT_FALSE(result) << result.Text();
  EXPECT_EQ(err.get(), "err\nread:1\n" + dir.path().string() + "\n");
}

TEST(Run, ReportsHowTheChildEndedOrWhyItDidNotStart) {
  struct Case {
    Command command;
    std::string want;
  } cases[] = {
      {shell("exit 0"), "<nil>"},
      {shell("exit 3"), "exit status 3"},
      {shell("kill -TERM $$"), "signal: terminated"},
      {Command{"sh", {"-c", "exit 0"}, {}}, "fork/exec sh: program path is not absolute"},
      {Command{"/nonexistent/tool", {}, {}},
       "fork/exec /nonexistent/tool: no such file or directory"},
      {shell("exit 0", "/nonexistent"), "fork/exec /bin/sh: no such file or directory"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tervik::Run({}, c.command).Text(), c.want) << c.command.Path;
}

TEST(Run, CancelKillsTheWholeProcessGroup) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  collected err;
  std::atomic<bool> done{false};
  Error result;
  std::jthread runner([&] {
    result = tervik::Run(ctx, shell("sleep 30 & echo $! >&2; wait"), err.sink());
    done = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return err.get().ends_with("\n"); }));
  const pid_t sleeper = std::stoi(err.get());
  cancel();
  ASSERT_TRUE(WaitUntil([&] { return done.load(); }, std::chrono::seconds(5)));
  runner.join();
  EXPECT_EQ(result, ErrCanceled);
  EXPECT_TRUE(WaitUntil([&] { return gone(sleeper); }));
}

TEST(Run, ChildDiesWithTheProgramThatStartedIt) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t program = ::fork();
  if (program == 0) {
    ::close(fds[0]);
    (void)tervik::Run({}, shell("echo $$ >&2; exec sleep 30"),
                      [&](std::span<const std::uint8_t> b) {
                        ssize_t ignored = ::write(fds[1], b.data(), b.size());
                        (void)ignored;
                      });
    ::_exit(0);
  }
  ::close(fds[1]);
  char buf[32] = {};
  ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
  ::close(fds[0]);
  ASSERT_GT(n, 0);
  const pid_t tool = std::stoi(buf);
  ::kill(program, SIGKILL);
  ::waitpid(program, nullptr, 0);
  EXPECT_TRUE(WaitUntil([&] { return gone(tool); }));
}

}  // namespace
}  // namespace tervik
