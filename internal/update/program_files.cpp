/*
 * Carries out the operating-system steps of installing a new executable. CopyProgram writes a
 * durable copy with the source's permission bits, and ReplaceProgram renames a file over the
 * target and syncs the folder so the new entry survives a crash. InstallationLock keeps a second
 * installer out while it is held. WaitForExit watches a process through a pidfd until it ends or a
 * deadline passes. StartDetached and StartChild launch programs with the current environment plus
 * extra entries, and both build their exec vectors through execVectors before any fork or spawn.
 */
#include "internal/update/program_files.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tervik/base/os_error.h"

// The process environment, read when building envp so that started programs inherit it.
extern char** environ;

namespace korvex::update {

namespace {

// Syncing the folder itself makes a rename inside it durable. The errno of a failed open or fsync
// is returned without a wrapping message.
tervik::Error syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return tervik::Errno(errno);
  tervik::Error err = ::fsync(fd) != 0 ? tervik::Errno(errno) : tervik::Error();
  ::close(fd);
  return err;
}

// The argument and environment vectors for exec, built before any fork.
struct execVectors {
  // Holds the path, then args, then extraEnv. argv and envp point into these strings, and the
  // pointers are taken only after storage has stopped growing, because an insert could reallocate
  // and move them. Example: path "/p", args {"-x"}, extraEnv {"A=1"} give argc 2, argv
  // {"/p","-x",null} and envp {environ..., "A=1", null}.
  std::vector<std::string> storage;
  std::vector<char*> argv, envp;

  execVectors(const std::string& path, const std::vector<std::string>& args,
              const std::vector<std::string>& extraEnv) {
    storage.push_back(path);
    storage.insert(storage.end(), args.begin(), args.end());
    const size_t argc = storage.size();
    storage.insert(storage.end(), extraEnv.begin(), extraEnv.end());
    for (size_t i = 0; i < argc; ++i) argv.push_back(storage[i].data());
    argv.push_back(nullptr);
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) envp.push_back(*e);
    for (size_t i = argc; i < storage.size(); ++i) envp.push_back(storage[i].data());
    envp.push_back(nullptr);
  }
};

}  // namespace

// Opens the source, reads its mode with fstat, then creates the target. It copies in 64 KiB
// blocks, retries reads and writes interrupted by EINTR, and loops on short writes until each
// block is fully written.
tervik::Error CopyProgram(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return tervik::Wrap(tervik::Errno(errno), "open " + from);
  struct stat st;
  if (::fstat(in, &st) != 0) {
    tervik::Error err = tervik::Wrap(tervik::Errno(errno), "stat " + from);
    ::close(in);
    return err;
  }
  // O_NOFOLLOW makes the open fail when `to` is a symbolic link, instead of writing through it.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (out < 0) {
    tervik::Error err = tervik::Wrap(tervik::Errno(errno), "create " + to);
    ::close(in);
    return err;
  }
  tervik::Error copyErr;
  // fchmod sets the exact source bits, which the 0700 creation mode cannot do because it passes
  // through the umask. If fchmod fails, copyErr is already set, so the copy loop is skipped.
  if (::fchmod(out, st.st_mode & 0777) != 0) copyErr = tervik::Errno(errno);
  char block[64 * 1024];
  while (!copyErr) {
    const ssize_t n = ::read(in, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) copyErr = tervik::Errno(errno);
    // A read of 0 is end of file; a failed read has already set copyErr.
    if (n <= 0) break;
    for (ssize_t done = 0; done < n && !copyErr;) {
      const ssize_t w = ::write(out, block + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) copyErr = tervik::Errno(errno);
      else done += w;
    }
  }
  ::close(in);
  // The target is synced and closed even after a copy error, so the target's descriptor is always
  // closed and any sync or close error is joined with the copy error.
  const tervik::Error syncErr = ::fsync(out) != 0 ? tervik::Errno(errno) : tervik::Error();
  const tervik::Error closeErr = ::close(out) != 0 ? tervik::Errno(errno) : tervik::Error();
  return tervik::Join(tervik::Join(copyErr, syncErr), closeErr);
}

tervik::Error ReplaceProgram(const std::string& from, const std::string& to) {
  // rename swaps the directory entry in one step; it works only within one filesystem.
  if (::rename(from.c_str(), to.c_str()) != 0) return tervik::Errno(errno);
  return syncFolder(std::filesystem::path(to).parent_path().string());
}

tervik::Result<InstallationLock> InstallationLock::Acquire(const std::string& folder) {
  const std::string path = folder + "/.korvex-update.lock";
  // O_NOFOLLOW refuses a link planted at the lock path. O_CREAT lets the first installer create
  // the file, and later ones reuse it.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return tervik::Fail(tervik::Wrap(tervik::Errno(errno), "acquire installation lock"));
  // LOCK_NB makes a second installer fail at once with the flock error, instead of waiting for the
  // lock.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    tervik::Error err = tervik::Wrap(tervik::Errno(errno), "acquire installation lock");
    ::close(fd);
    return tervik::Fail(err);
  }
  return InstallationLock(fd);
}

// A moved-from lock holds -1, so only the object that still owns the descriptor closes it.
InstallationLock::~InstallationLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock; the file stays for the next one
}

tervik::Error WaitForExit(pid_t pid, std::chrono::seconds limit) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) {
    // ESRCH means no process with this pid exists, which counts as having exited.
    if (errno == ESRCH) return {};  // already gone
    return tervik::Wrap(tervik::Errno(errno), "open Korvex process");
  }
  // A pidfd becomes readable (POLLIN) once its process has ended.
  pollfd p{fd, POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int ready = 0;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The time left is recomputed after each EINTR, so interruptions never extend the total wait.
    // Example: with a 10 s limit, an interruption at 4 s leads to a poll of about 6000 ms. Once
    // the deadline has passed, the timeout is clamped to 0 rather than going negative.
    ready = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
    if (ready < 0 && errno == EINTR) continue;
    break;
  }
  // errno is saved before close, which could overwrite it.
  const int pollErrno = errno;
  ::close(fd);
  if (ready < 0) return tervik::Wrap(tervik::Errno(pollErrno), "wait for Korvex to close");
  // A poll result of 0 means the deadline passed while the process was still running.
  if (ready == 0) return tervik::Errorf("Korvex did not close within {} seconds", limit.count());
  return {};
}

tervik::Error StartDetached(const std::string& path, const std::vector<std::string>& args,
                            const std::vector<std::string>& extraEnv) {
  execVectors v(path, args, extraEnv);
  int report[2];
  // The pipe carries an exec failure back to this process. Because of O_CLOEXEC, the grandchild's
  // write end closes by itself when execve succeeds.
  if (::pipe2(report, O_CLOEXEC) != 0) return tervik::Wrap(tervik::Errno(errno), "start " + path);
  const pid_t middle = ::fork();
  if (middle < 0) {
    const int e = errno;
    ::close(report[0]);
    ::close(report[1]);
    return tervik::Wrap(tervik::Errno(e), "start " + path);
  }
  if (middle == 0) {
    // Only async-signal-safe calls from here on. The middle process ends at once, so the
    // program's parent becomes the system's and nothing here has to wait for it.
    ::setsid();
    // The grandchild runs the program; the middle process exits right after forking it.
    if (::fork() == 0) {
      ::execve(v.argv[0], v.argv.data(), v.envp.data());
      const int e = errno;
      (void)!::write(report[1], &e, sizeof e);
      ::_exit(127);
    }
    ::_exit(0);
  }
  ::close(report[1]);
  int status = 0;
  // The middle process is reaped here, so it does not stay behind as a zombie. Its status is not
  // inspected.
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  int execErrno = 0;
  ssize_t n;
  // The read blocks until every write end is closed: this process closed its own, the middle
  // process has exited, and the grandchild's closes when it execs or exits. A successful exec
  // therefore reads 0 bytes, and a failed one reads the child's errno.
  while ((n = ::read(report[0], &execErrno, sizeof execErrno)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  // Only a full int read counts as an exec failure.
  if (n == sizeof execErrno) return tervik::Wrap(tervik::Errno(execErrno), "start " + path);
  return {};
}

tervik::Result<pid_t> StartChild(const std::string& path, const std::vector<std::string>& args,
                                 const std::vector<std::string>& extraEnv) {
  execVectors v(path, args, extraEnv);
  pid_t pid = 0;
  // posix_spawn returns its error number instead of setting errno, so rc is passed to Errno. The
  // child is not waited for here.
  const int rc = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, v.argv.data(), v.envp.data());
  if (rc != 0) return tervik::Fail(tervik::Wrap(tervik::Errno(rc), "start " + path));
  return pid;
}

}  // namespace korvex::update
