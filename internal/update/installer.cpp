#include "internal/update/installer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "internal/update/manifest.h"
#include "internal/update/package.h"
#include "internal/update/program_files.h"
#include "internal/update/staging.h"
#include "tervik/base/os_error.h"
#include "tervik/base/strconv.h"

namespace korvex::update {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kTick = 100ms;
constexpr auto kStopWait = 3s;

struct installation {
  std::string stage, target, version;
  std::vector<std::string> args;  // for the program, new or previous
  const Release* release;
  InstallerTimes times;

  std::string in(std::string_view name) const { return stage + "/" + std::string(name); }
};

// This program's own arguments after its path, from /proc/self/cmdline.
std::vector<std::string> ownArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  for (size_t start = 0; start < all.size();) {
    const size_t end = all.find('\0', start);
    out.push_back(all.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (!out.empty()) out.erase(out.begin());
  return out;
}

// 1 to 2^31-1, digits only, not this process.
bool validProcessID(const std::string& text, pid_t& pid) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || text[0] == '+' ||
      value < 1 || value > 2147483647) {
    return false;
  }
  pid = static_cast<pid_t>(value);
  return pid != ::getpid();
}

bool validProgramName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string::npos;
}

tervik::Error restartPrevious(const installation& in, const tervik::Error& cause) {
  if (tervik::Error err = StartDetached(in.target, in.args)) {
    return tervik::Error::Wrapping(
        cause.Text() + "; previous version restart failed: " + err.Text(), cause);
  }
  return tervik::Error::Wrapping(cause.Text() + ". The previous version was restarted.", cause);
}

tervik::Error restoreProgram(const installation& in, const std::string& backup,
                             const tervik::Error& cause) {
  if (tervik::Error err = ReplaceProgram(backup, in.target)) {
    return tervik::Error::Wrapping(
        cause.Text() + "; restore failed: " + err.Text() + ". Backup: " + backup, cause);
  }
  return restartPrevious(
      in, tervik::Error::Wrapping(cause.Text() + ". The previous version was restored", cause));
}

tervik::Result<std::string> readManifest(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return tervik::Fail(tervik::Wrap(tervik::Errno(errno), "read staged release manifest"));
  std::string text(static_cast<size_t>(MaxManifestSize) + 1, '\0');
  size_t total = 0;
  while (total < text.size()) {
    const ssize_t n = ::read(fd, text.data() + total, text.size() - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      return tervik::Fail(tervik::Wrap(tervik::Errno(e), "read staged release manifest"));
    }
    if (n == 0) break;
    total += static_cast<size_t>(n);
  }
  ::close(fd);
  if (total > static_cast<size_t>(MaxManifestSize)) {
    return tervik::Fail(tervik::Error::New("staged release manifest exceeds the size limit"));
  }
  text.resize(total);
  return text;
}

// Verifies the staged manifest and package with this build's own key and extracts the new
// executable next to them; returns its path.
tervik::Result<std::string> prepareReplacement(const installation& in) {
  auto key = DecodePublicKey(in.release->PublicKey);
  if (!key) return tervik::Fail(key.error());
  auto text = readManifest(in.in(in.release->ManifestAsset()));
  if (!text) return tervik::Fail(text.error());
  auto envelope = ParseSignedManifest(*text);
  if (!envelope) return tervik::Fail(envelope.error());
  auto manifest = VerifyManifest(*key, *envelope, *in.release, in.version);
  if (!manifest) return tervik::Fail(manifest.error());

  // Hashed and extracted through this one descriptor: no other bytes can slip in between.
  const int package = ::open(in.in(StagedPackage).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (package < 0) return tervik::Fail(tervik::Wrap(tervik::Errno(errno), "open staged package"));
  if (tervik::Error err = VerifyArchive(package, *manifest)) {
    ::close(package);
    return tervik::Fail(err);
  }
  std::string path = in.in("replacement-XXXXXX");
  const int out = ::mkostemp(path.data(), O_CLOEXEC);
  if (out < 0) {
    const int e = errno;
    ::close(package);
    return tervik::Fail(tervik::Wrap(tervik::Errno(e), "create replacement"));
  }
  tervik::Error err = ExtractProgram(tervik::Context::Background(), package, out);
  ::close(package);
  struct stat st;
  if (!err && ::stat(in.target.c_str(), &st) != 0) err = tervik::Errno(errno);
  if (!err && ::fchmod(out, st.st_mode & 0777) != 0) err = tervik::Errno(errno);
  if (!err && ::fsync(out) != 0) err = tervik::Errno(errno);
  if (::close(out) != 0) err = tervik::Join(err, tervik::Errno(errno));
  if (err) {
    ::unlink(path.c_str());
    return tervik::Fail(err);
  }
  return path;
}

std::string exitText(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal: ") + ::strsignal(WTERMSIG(status));
  return "ended";
}

// Whether the child has ended (reaped here), with its exit text.
bool ended(pid_t pid, std::string& text) {
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) != pid) return false;
  text = exitText(status);
  return true;
}

// Waits for the new version to write "ready" and keep running a while after it.
tervik::Error waitForStartup(const installation& in, pid_t pid, bool& exited) {
  const auto start = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> readyAt;
  std::string how;
  for (;;) {
    if (ended(pid, how)) {
      exited = true;
      return tervik::Errorf("replacement exited during startup: {}", how);
    }
    const auto now = std::chrono::steady_clock::now();
    if (readyAt && now - *readyAt > in.times.settle) return {};
    if (!readyAt && now - start >= in.times.startup) {
      exited = false;
      return tervik::Error::New("replacement did not confirm successful initialization");
    }
    struct stat st;
    if (!readyAt && ::lstat(in.in("ready").c_str(), &st) == 0) readyAt = now;
    std::this_thread::sleep_for(kTick);
  }
}

tervik::Error install(const installation& in) {
  auto replacement = prepareReplacement(in);
  if (!replacement) {
    return restartPrevious(in, tervik::Wrap(replacement.error(), "verify staged update"));
  }
  const std::string backup = in.in("previous");
  if (tervik::Error err = CopyProgram(in.target, backup)) {
    ::unlink(replacement->c_str());
    return tervik::Wrap(err, "back up Korvex at " + in.target);
  }
  if (tervik::Error err = ReplaceProgram(*replacement, in.target)) {
    ::unlink(replacement->c_str());
    return tervik::Error::Wrapping("install replacement at " + in.target + ": " + err.Text() +
                                       " (the previous executable is still in place)",
                                   err);
  }
  auto pid = StartChild(in.target, in.args,
                        {std::string(StartupVariable) + "=" + in.version + "|" + in.stage});
  if (!pid) return restoreProgram(in, backup, tervik::Wrap(pid.error(), "start replacement"));

  bool exited = false;
  if (tervik::Error err = waitForStartup(in, *pid, exited)) {
    if (!exited) {
      ::kill(*pid, SIGKILL);
      std::string how;
      bool gone = false;
      for (auto waited = 0ms; waited < kStopWait && !gone; waited += kTick) {
        gone = ended(*pid, how);
        if (!gone) std::this_thread::sleep_for(kTick);
      }
      if (!gone) {
        return tervik::Error::Wrapping(
            err.Text() + "; replacement did not exit after stop request (still running). Backup: " +
                backup,
            err);
      }
    }
    return restoreProgram(in, backup, err);
  }
  const int fd = ::open(in.in("committed").c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 || ::close(fd) != 0) {
    const tervik::Error err = tervik::Errno(errno);
    return tervik::Error::Wrapping("replacement is running; could not mark installation complete: " +
                                       err.Text() + ". Backup: " + backup,
                                   err);
  }
  return {};
}

}  // namespace

tervik::Error StartInstaller(const std::string& stage, const std::string& version) {
  auto exe = OwnExecutable();
  if (!exe) return exe.error();
  if (!ParseVersion(version) || !ValidStage(stage, *exe)) {
    return tervik::Error::New("invalid update staging directory");
  }
  const fs::path target(*exe);
  if (tervik::Error err = CheckUpdatable(target.parent_path().string())) return err;
  const std::string installer = stage + "/installer";
  if (tervik::Error err = CopyProgram(*exe, installer)) return tervik::Wrap(err, "copy installer");
  std::vector<std::string> args{std::string(InstallerFlag), std::to_string(::getpid()),
                                target.filename().string(), version};
  for (std::string& a : ownArguments()) args.push_back(std::move(a));
  if (tervik::Error err = StartDetached(installer, args)) {
    return tervik::Wrap(err, "start installer");
  }
  return {};
}

tervik::Error RunInstaller(const std::vector<std::string>& args, const Release& release,
                           const InstallerTimes& times) {
  if (args.size() < 3) return tervik::Error::New("invalid installer arguments");
  pid_t pid = 0;
  if (!validProcessID(args[0], pid)) {
    return tervik::Error::New("invalid Korvex process identifier");
  }
  const std::string& name = args[1];
  if (!validProgramName(name)) return tervik::Error::New("invalid Korvex executable name");
  auto own = ParseVersion(release.Version);
  if (!own) return own.error();
  const std::string& version = args[2];
  auto next = ParseVersion(version);
  if (!next || !(*next > *own)) {
    return tervik::Errorf("invalid replacement version {}", tervik::Quote(version));
  }
  auto exe = OwnExecutable();
  if (!exe) return exe.error();
  const fs::path stage = fs::path(*exe).parent_path();
  const fs::path target = stage.parent_path() / name;
  if (!ValidStage(stage.string(), target.string())) {
    return tervik::Error::New("invalid installer location");
  }
  auto lock = InstallationLock::Acquire(stage.parent_path().string());
  if (!lock) return lock.error();
  if (tervik::Error err = WaitForExit(pid, times.programExit)) return err;
  installation in{stage.string(), target.string(), version,
                  std::vector<std::string>(args.begin() + 3, args.end()), &release, times};
  return install(in);
}

}  // namespace korvex::update
