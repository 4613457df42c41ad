#include "tervik/process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <memory>

#include "tervik/base/os_error.h"

extern char** environ;

namespace tervik {
namespace {

// Closes a descriptor when it goes out of scope.
class fdOwner {
 public:
  explicit fdOwner(int fd = -1) : fd_(fd) {}
  fdOwner(const fdOwner&) = delete;
  fdOwner& operator=(const fdOwner&) = delete;
  ~fdOwner() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

Error startError(const std::string& path, const Error& cause) {
  return Wrap(cause, "fork/exec " + path);
}

// A close-on-exec descriptor numbered above the standard three, so that placing the child's
// standard streams can never clear its flag by accident.
int highDescriptor(int fd) {
  if (fd < 0 || fd > 2) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

Error pipeError() { return Errno(errno); }

std::string signalText(int sig) {
  const char* text = ::sigdescr_np(sig);
  if (text == nullptr) return fmt::format("signal: signal {}", sig);
  std::string out = text;
  if (!out.empty()) out[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[0])));
  return "signal: " + out;
}

// The child's side between fork and exec: only async-signal-safe calls. Never returns.
[[noreturn]] void execChild(const Command& command, char* const* argv, pid_t parent, int devNull,
                            int errOut, int report) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
  }
  int err = 0;
  if (::setpgid(0, 0) != 0) err = errno;
  if (err == 0 && command.DieWithParent) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) err = errno;
    // The parent may have died before the signal was armed.
    if (err == 0 && ::getppid() != parent) ::_exit(127);
  }
  if (err == 0 && !command.Dir.empty() && ::chdir(command.Dir.c_str()) != 0) err = errno;
  if (err == 0 && (::dup2(devNull, 0) < 0 || ::dup2(devNull, 1) < 0 ||
                   ::dup2(errOut >= 0 ? errOut : devNull, 2) < 0)) {
    err = errno;
  }
  if (err == 0) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(command.Path.c_str(), argv, environ);
    err = errno;
  }
  ssize_t ignored = ::write(report, &err, sizeof err);
  (void)ignored;  // the parent then sees a short report and still learns that the start failed
  ::_exit(127);
}

// Reads what is there without waiting; false at the end of the stream.
bool drain(int fd, const OutputSink& sink) {
  std::array<std::uint8_t, 4096> buf;
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n > 0) {
      if (sink) sink(std::span<const std::uint8_t>(buf.data(), static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

}  // namespace

Error Run(const Context& ctx, const Command& command, const OutputSink& stderrSink) {
  if (Error err = ctx.Err()) return err;
  if (command.Path.empty() || command.Path.front() != '/') {
    return startError(command.Path, Error::New("program path is not absolute"));
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(command.Path.c_str()));
  for (const std::string& arg : command.Args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  fdOwner devNull(highDescriptor(::open("/dev/null", O_RDWR | O_CLOEXEC)));
  if (devNull.get() < 0) return startError(command.Path, Errno(errno));
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return startError(command.Path, pipeError());
  fdOwner reportRead(highDescriptor(fds[0])), reportWrite(highDescriptor(fds[1]));
  fdOwner errRead, errWrite;
  if (stderrSink) {
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return startError(command.Path, pipeError());
    errRead.reset(highDescriptor(fds[0]));
    errWrite.reset(highDescriptor(fds[1]));
    // Only our end waits without blocking; the child writes as usual.
    ::fcntl(errWrite.get(), F_SETFL, ::fcntl(errWrite.get(), F_GETFL) & ~O_NONBLOCK);
  }
  if (devNull.get() < 0 || reportRead.get() < 0 || reportWrite.get() < 0 ||
      (stderrSink && (errRead.get() < 0 || errWrite.get() < 0))) {
    return startError(command.Path, Errno(EMFILE));
  }

  // No signal handler of ours may run in the child before exec resets them.
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    execChild(command, argv.data(), parent, devNull.get(), errWrite.get(), reportWrite.get());
  }
  const int forkErr = errno;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) return startError(command.Path, Errno(forkErr));
  // Also from this side, so a kill aimed at the group cannot miss a child that has not run yet.
  (void)::setpgid(pid, pid);
  reportWrite.reset();
  errWrite.reset();
  devNull.reset();

  int childErr = 0;
  ssize_t got;
  do {
    got = ::read(reportRead.get(), &childErr, sizeof childErr);
  } while (got < 0 && errno == EINTR);
  if (got != 0) {
    ::kill(-pid, SIGKILL);  // a failed start has ended already; a broken report must not block
    ::waitpid(pid, nullptr, 0);
    return startError(command.Path, Errno(got == sizeof childErr ? childErr : EIO));
  }

  fdOwner exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (exited.get() < 0) {
    const int err = errno;
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return startError(command.Path, Errno(err));
  }
  // Cancellation wakes the wait below through an event descriptor, which the hook keeps open for
  // as long as it may still write to it.
  auto wake = std::make_shared<fdOwner>(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  std::function<bool()> stopHook;
  if (wake->get() >= 0) {
    stopHook = AfterFunc(ctx, [wake] {
      const std::uint64_t one = 1;
      ssize_t ignored = ::write(wake->get(), &one, sizeof one);
      (void)ignored;  // a full counter already wakes the waiter
    });
  }

  bool killed = false;
  for (;;) {
    std::array<pollfd, 3> watch{};
    nfds_t count = 0;
    watch[count++] = {exited.get(), POLLIN, 0};
    const int wakeFd = killed ? -1 : wake->get();
    if (wakeFd >= 0) watch[count++] = {wakeFd, POLLIN, 0};
    if (errRead.get() >= 0) watch[count++] = {errRead.get(), POLLIN, 0};
    // Without an event descriptor, cancellation is noticed within 100 ms.
    const int timeout = wake->get() >= 0 ? -1 : 100;
    if (::poll(watch.data(), count, timeout) < 0 && errno != EINTR) break;
    if (!killed && ctx.Err()) {
      ::kill(-pid, SIGKILL);
      killed = true;
    }
    if (errRead.get() >= 0 && !drain(errRead.get(), stderrSink)) errRead.reset();
    if (watch[0].revents != 0) break;
  }
  if (errRead.get() >= 0) (void)drain(errRead.get(), stderrSink);  // what is left after the exit
  if (killed) ::kill(-pid, SIGKILL);  // the group as well, while the leader still holds its id
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (stopHook) (void)stopHook();  // whether or not it ran, it holds its own descriptor
  if (killed) return ctx.Err();
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return Errorf("exit status {}", WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) return Error::New(signalText(WTERMSIG(status)));
  return Errorf("exit status {}", status);
}

}  // namespace tervik
