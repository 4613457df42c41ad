/*
 * Makes the two RTKLIB tools available in a folder, fetching them only when one is missing.
 * installRTKLIB checks both tools. On platforms that download, it fetches the release ZIP into a
 * staging folder while hashing it, then extracts only the missing executables with size and format
 * checks, and moves each into the tool folder. startPPKCoreDownload runs that install on a
 * background thread and returns a function that cancels the install and waits for it. The log and
 * progress are captured by reference and must outlive the task.
 */
#include "internal/ppk/rtklib_install.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <thread>

#include "internal/applog/with_error.h"
#include "internal/download/download.h"
#include "internal/ppk/diagnostic.h"
#include "internal/ppk/project_files.h"
#include "internal/ppk/projects.h"
#include "internal/ppk/staging.h"
#include "tervik/base/os_error.h"
#include "tervik/crypto/sha256.h"

namespace korvex::ppk {
namespace {

namespace fs = std::filesystem;

// `message` with its cause summarised, still wrapping the cause.
tervik::Error withCause(std::string_view message, const tervik::Error& cause) {
  // Wrapping keeps the cause reachable, so checks such as tervik::Is still see it.
  return tervik::Error::Wrapping(applog::WithError(message, cause), cause);
}

// Copies one archive entry to `path`: at most kMaxRTKLIBTool bytes of a valid Windows executable.
tervik::Error stageRTKLIBTool(zip_file_t* entry, std::string_view name, const std::string& path) {
  // O_TRUNC overwrites any leftover file of the same name.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    return withCause(fmt::format("Stage {} failed", name), pathError("open", path, errno));
  std::array<std::uint8_t, 64 * 1024> buf;
  std::int64_t total = 0;
  tervik::Error err;
  // The loop stops at the end of the entry or on an error. Otherwise it runs until the total
  // passes kMaxRTKLIBTool, so an oversized entry is detected after at most one 64 KiB buffer past
  // the limit.
  while (total <= kMaxRTKLIBTool) {
    const zip_int64_t n = zip_fread(entry, buf.data(), buf.size());
    if (n < 0) {
      err = tervik::Error::New(zip_file_strerror(entry));
      break;
    }
    if (n == 0) break;
    total += n;
    if ((err = writeAll(fd, path, {buf.data(), static_cast<std::size_t>(n)}))) break;
  }
  // The close always runs, and its error joins any read or write error.
  err = tervik::Join(err, closeFile(fd, path));
  if (err) return withCause(fmt::format("Extract {} failed", name), err);
  // The size and format are judged only after the file is closed, so the descriptor is released on
  // every path.
  if (total > kMaxRTKLIBTool)
    return tervik::Errorf("RTKLIB ZIP entry {} exceeds the size limit", name);
  if (!validPEExecutable(path)) {
    return tervik::Errorf("RTKLIB ZIP entry {} is not a valid Windows executable", name);
  }
  return {};
}

}  // namespace

tervik::Error downloadRTKLIB(const tervik::Context& ctx, const std::string& url,
                             std::string_view expectedDigest, const std::string& path,
                             Progress& progress) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    return withCause("Create RTKLIB temporary ZIP failed", pathError("open", path, errno));
  // The digest is fed the same chunks that are written, so it covers exactly the saved bytes.
  tervik::SHA256 digest;
  download::Options options;
  options.MaxBytes = kMaxRTKLIBArchive;
  // The digest decides what is accepted, so the archive may come from wherever the address
  // redirects (release downloads live on another host).
  options.FollowOtherHosts = true;
  auto got = download::Get(
      ctx, url, options,
      [&](std::span<const std::uint8_t> data) {
        digest.Add(data);
        return writeAll(fd, path, data);
      },
      [&](std::int64_t current, std::int64_t total) {
        // A total of zero or less means an unknown length and leaves the progress unchanged.
        if (total > 0) progress.Update(current, total);
      });
  // The file is closed before the result is examined. Its error is reported only after the request
  // itself and the status succeeded.
  const tervik::Error closed = closeFile(fd, path);
  if (!got) {
    const tervik::Error& err = got.error();
    // Cancellation is checked first, so a stopped download returns the context's error rather than
    // a network message.
    if (ctx.Err()) return ctx.Err();
    if (err == download::ErrInvalidURL) return tervik::Error::New("Invalid RTKLIB download URL");
    if (err == download::ErrTooLarge) {
      return tervik::Error::New("RTKLIB download exceeded the ZIP size limit");
    }
    // An error that carries an errno is reported as a save failure, and any other error as a
    // network failure.
    if (tervik::ErrnoOf(err)) return withCause("Save RTKLIB download failed", err);
    return withCause("RTKLIB network request failed", err);
  }
  // Any status other than 200 fails even though the body was saved.
  if (got->Status != 200) return tervik::Errorf("RTKLIB download returned HTTP {}", got->Status);
  if (closed) return withCause("Save RTKLIB download failed", closed);
  // The digest is compared last, after a complete and closed download.
  if (digest.Hex() != expectedDigest) return tervik::Error::New("RTKLIB ZIP SHA-256 mismatch");
  return {};
}

tervik::Error extractRTKLIB(const std::string& archive, const std::string& staging,
                            const std::vector<std::string_view>& names) {
  const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return tervik::Error::New("Invalid RTKLIB ZIP");
  int zipErr = 0;
  zip_t* zip = zip_fdopen(fd, ZIP_RDONLY, &zipErr);
  // zip_fdopen takes over the descriptor only on success, so on failure the descriptor is closed
  // here.
  if (zip == nullptr) {
    ::close(fd);
    return tervik::Error::New("Invalid RTKLIB ZIP");
  }
  // zip_discard closes the read-only archive without writing anything.
  std::unique_ptr<zip_t, decltype(&zip_discard)> owner(zip, zip_discard);
  for (std::string_view name : names) {
    const std::string entryName = "RTKLIB_2.4.3_b34/bin/" + std::string(name);
    const zip_int64_t index = zip_name_locate(zip, entryName.c_str(), 0);
    // An absent entry stops extraction; entries already extracted stay in the staging folder.
    if (index < 0) return tervik::Errorf("RTKLIB ZIP is missing {}", name);
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> entry(
        zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0), zip_fclose);
    if (!entry) {
      return withCause(fmt::format("Extract {} failed", name),
                       tervik::Error::New(zip_strerror(zip)));
    }
    const std::string target = (fs::path(staging) / name).string();
    // The first tool that fails stops the loop.
    if (tervik::Error err = stageRTKLIBTool(entry.get(), name, target)) return err;
  }
  return {};
}

tervik::Error installRTKLIB(const tervik::Context& ctx, const std::string& dir,
                            const std::string& url, std::string_view expectedDigest,
                            applog::Log& log, Progress& progress, const rtklibPlatform& platform) {
  std::vector<rtklibTool> missing;
  tervik::Error invalid;
  for (rtklibTool tool : {rtklibTool::convbin, rtklibTool::rnx2rtkp}) {
    tervik::Error err = checkRTKLIBTool(findRTKLIBTool(dir, tool, platform), platform);
    // Missing tools are collected for fetching. A tool that is present but fails its check is
    // joined into `invalid` and reported, but never replaced.
    if (tervik::Is(err, tervik::ErrNotExist)) {
      missing.push_back(tool);
    } else if (err) {
      invalid = tervik::Join(invalid, err);
    }
  }
  // When both tools are present, the result is just the joined check errors, or none when both
  // passed.
  if (missing.empty()) return invalid;
  // Without downloads, each missing tool adds its platform's hint diagnostic to any check errors.
  if (!platform.downloads) {
    tervik::Error hints = invalid;
    for (rtklibTool tool : missing) {
      hints = tervik::Join(
          hints, ppkDiagnostic(std::string(platform.missingHints[static_cast<int>(tool)])));
    }
    return hints;
  }
  if (invalid) log.Record(applog::ModulePPK, applog::Level::Warn, invalid.Text());
  // Progress is reset to 0 of 0 before anything is fetched.
  progress.Update(0, 0);
  progressScope ended(progress);
  if (tervik::Error err = makeFolders(dir)) return withCause("Create RTKLIB directory failed", err);
  auto staging = stagingFolder::Make(dir, ".rtklib-");
  if (!staging) return withCause("Create RTKLIB staging directory failed", staging.error());
  log.Record(applog::ModulePPK, applog::Level::Info, "Downloading RTKLIB 2.4.3 b34 for Windows.");
  if (tervik::Error err =
          downloadRTKLIB(ctx, url, expectedDigest, staging->Join("rtklib.zip"), progress)) {
    return err;
  }
  log.Record(applog::ModulePPK, applog::Level::Info,
             "RTKLIB ZIP SHA-256 verified. Preparing missing tools.");
  std::vector<std::string_view> names;
  for (rtklibTool tool : missing) names.push_back(platform.toolNames[static_cast<int>(tool)]);
  if (tervik::Error err = extractRTKLIB(staging->Join("rtklib.zip"), staging->Path(), names)) {
    return err;
  }
  for (std::string_view name : names) {
    // Cancellation is checked between moves, so tools already moved stay installed.
    if (tervik::Error err = ctx.Err()) return err;
    const std::string target = (fs::path(dir) / name).string();
    tervik::Error moved = movePPKFile(staging->Join(name), target);
    if (!moved) {
      log.Record(applog::ModulePPK, applog::Level::Info, fmt::format("Installed {}.", name));
      continue;
    }
    // Another copy may have arrived meanwhile; a good one is as welcome as ours.
    tervik::Error now = checkRTKLIBTool(target, platform);
    // A target that now checks good is kept. A target that exists but fails its check returns that
    // error. Only a target that is still missing reports the failed move.
    if (!now) continue;
    if (!tervik::Is(now, tervik::ErrNotExist)) return now;
    return withCause(fmt::format("Install {} failed", name), moved);
  }
  // Success still returns `invalid`, so a bad tool that was present is reported after the missing
  // ones are installed.
  return invalid;
}

std::function<void()> startPPKCoreDownload(applog::Log& log, Progress& progress, std::string dir,
                                           std::string url, std::string expectedDigest) {
  // The install gets its own cancellable context, detached from any caller's context.
  auto [ctx, cancel] = tervik::WithCancel(tervik::Context::Background());
  // std::jthread is move-only, and keeping it behind a shared_ptr lets the returned std::function
  // copy it. If that function is dropped without being called, the jthread's destructor joins. It
  // then waits for the install to finish, because the task ignores the jthread's own stop request.
  auto task =
      std::make_shared<std::jthread>([&log, &progress, ctx, dir = std::move(dir),
                                      url = std::move(url), digest = std::move(expectedDigest)] {
        tervik::Error err = installRTKLIB(ctx, dir, url, digest, log, progress);
        // A cancelled run logs nothing, so stopping the task adds no error entry.
        if (ctx.Err()) return;
        if (err) {
          log.Record(applog::ModulePPK, applog::Level::Error, err.Text());
        } else {
          log.Record(applog::ModulePPK, applog::Level::Info, "PPK core is ready.");
        }
      });
  // The function cancels first so the install returns early, then joins. A second call finds the
  // thread already joined and returns.
  return [cancel, task] {
    cancel();
    if (task->joinable()) task->join();
  };
}

}  // namespace korvex::ppk
