/*
 * Prepares up to three PPK input files, one per role index 0-2, as RINEX files in a project's
 * rinex folder. Each input is copied or converted into a shared staging folder first. RTCM3
 * recordings go through convbin, and the resulting observation file is checked for ordered epochs.
 * Once every role has succeeded, publishPPKFiles moves the whole batch in. It adds a shared
 * numeric suffix when names are taken, so a batch is either published in full or not at all.
 */
#include "internal/ppk/rinex_batch.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "internal/ppk/diagnostic.h"
#include "internal/ppk/input_role.h"
#include "internal/ppk/line_reader.h"
#include "internal/ppk/project_files.h"
#include "internal/ppk/projects.h"
#include "internal/ppk/rinex_text.h"
#include "internal/ppk/rinex_time.h"
#include "internal/ppk/roles.h"
#include "internal/ppk/rtklib_commands.h"
#include "internal/ppk/rtklib_tools.h"
#include "internal/ppk/staging.h"
#include "tervik/base/os_error.h"

namespace korvex::ppk {
namespace {

namespace fs = std::filesystem;

// The names in `folder`, sorted.
tervik::Result<std::vector<std::string>> listNames(const std::string& folder) {
  std::error_code ec;
  std::vector<std::string> names;
  // An error part way through fails the listing instead of returning a partial list.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) return tervik::Fail(pathError("open", folder, ec.value()));
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::string ppkRINEXStem(int role, const std::string& source) {
  // `role` indexes ppkOutputPrefixes directly and must be 0, 1 or 2.
  return std::string(ppkOutputPrefixes[static_cast<std::size_t>(role)]) +
         std::string(withoutExtension(fileName(source)));
}

std::array<ppkRINEXNames, 3> ppkBatchNames(const std::array<std::string, 3>& sources) {
  std::array<ppkRINEXNames, 3> names;
  for (int role = 0; role < 3; ++role) {
    const std::string& source = sources[static_cast<std::size_t>(role)];
    // A role without a source keeps empty names, which later lookups skip.
    if (source.empty()) continue;
    const std::string stem = ppkRINEXStem(role, source);
    names[static_cast<std::size_t>(role)] = {stem + ".obs", stem + ".nav"};
  }
  // If the base observation's generated navigation name equals the base navigation file's name,
  // ignoring case, it becomes e.g. "x-generated.nav" so the two never collide in staging.
  std::string& generated = names[kBaseObservation].nav;
  if (!generated.empty() && equalFold(generated, names[kBaseNavigation].nav)) {
    generated = generated.substr(0, generated.size() - 4) + "-generated.nav";
  }
  return names;
}

tervik::Error checkPPKConvertedOBS(const tervik::Context& ctx, const std::string& path) {
  const tervik::Error noEpochs = ppkDiagnostic("convbin returned no observation epochs");
  struct stat info {};
  // Only a missing file means "no epochs". Other stat errors fall through to the open, which
  // reports them.
  if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) return noEpochs;
  auto lines = lineReader::Open(ctx, path);
  if (!lines) return lines.error();
  if (!lines->Scan() || ppkRINEXHeader(lines->Line()).type != 'O') {
    if (lines->Err()) return lines->Err();
    return ppkDiagnostic("convbin did not produce a RINEX observation file");
  }
  std::string previous;
  bool any = false;
  while (lines->Scan()) {
    const std::string_view line = lines->Line();
    // Epoch lines start with '>'. Lines of 34 characters or fewer are too short to hold a flag and
    // a satellite count, so they are skipped.
    if (!line.starts_with('>') || line.size() <= 34) continue;
    const auto f = splitFields(line);
    // For "> 2024 01 05 10 30  0.0000000  0 12" the fields are ">", year, month, day, hour,
    // minute, seconds, flag "0" and count "12". Only flags 0 and 1 with at least one satellite
    // count as epochs.
    if (f.size() < 9 || f[7].size() != 1 || (f[7] != "0" && f[7] != "1")) continue;
    auto satellites = parseDecimalInt(f[8]);
    if (!satellites || *satellites < 1) continue;
    // The 27 characters after "> " are the fixed-width time. Comparing them as text orders epochs
    // by time, and a stamp not greater than the last one fails.
    const std::string_view stamp = line.substr(2, 27);
    if (any && stamp <= std::string_view(previous)) {
      return ppkDiagnostic("convbin produced duplicate or out-of-order observation epochs");
    }
    previous.assign(stamp);
    any = true;
  }
  if (lines->Err()) return lines->Err();
  return any ? tervik::Error() : noEpochs;
}

tervik::Error convertPPKRTCM(const tervik::Context& ctx, const std::string& toolDir,
                             const std::string& staging, const std::string& source,
                             const ppkRINEXNames& names) {
  auto convbin = requireRTKLIBTool(toolDir, rtklibTool::convbin);
  if (!convbin) return convbin.error();
  // convbin gets a fresh work folder inside staging, so its fixed file names cannot clash with
  // other roles' files.
  auto work = stagingFolder::Make(staging, ".convbin-");
  if (!work) return work.error();
  const std::string input = work->Join("input.rtcm3");
  if (tervik::Error err = copyPPKSource(ctx, source, input)) return err;
  if (tervik::Error err = copyPPKTag(ctx, source, input)) return err;
  // The start time comes from the source file name and is passed to runConvbin.
  const auto start = recordingStartTime(fileName(source));
  if (tervik::Error err = runConvbin(ctx, *convbin, work->Path(), start)) return err;
  const std::string obs = work->Join("output.obs");
  // The output is validated before anything is moved out of the work folder.
  if (tervik::Error err = checkPPKConvertedOBS(ctx, obs)) return err;
  const fs::path out(staging);
  if (tervik::Error err = movePPKFile(obs, (out / names.obs).string())) return err;
  const std::string nav = work->Join("output.nav");
  struct stat info {};
  if (::stat(nav.c_str(), &info) != 0) {
    // A missing navigation output is not an error: only the observation file is required.
    if (errno == ENOENT) return {};
    return pathError("stat", nav, errno);
  }
  return movePPKFile(nav, (out / names.nav).string());
}

tervik::Error preparePPKInput(const tervik::Context& ctx, const std::string& toolDir,
                              const std::string& staging, int role, const std::string& source,
                              const ppkRINEXNames& names) {
  auto input = peekPPKInput(ctx, source);
  if (!input) return input.error();
  const rinexHeader& h = input->header;
  const fs::path out(staging);
  if (role == kBaseNavigation) {
    // The base navigation role accepts only files whose header marks a navigation type.
    if (navigationType(h.type)) return copyPPKSource(ctx, source, (out / names.nav).string());
    return ppkDiagnostic("select a RINEX navigation file");
  }
  if (h.type == 'O') return copyPPKSource(ctx, source, (out / names.obs).string());
  // An empty header means the first line is not RINEX. Only then is the file probed for RTCM3
  // observations.
  if (h == rinexHeader{} && hasPPKRTCMObservations(ctx, input->file)) {
    return convertPPKRTCM(ctx, toolDir, staging, source, names);
  }
  // A cancel during the RTCM probe is reported as cancellation, not as a wrong input.
  if (tervik::Error err = ctx.Err()) return err;
  return ppkDiagnostic("select a RINEX observation file or a standard RTCM3 observation recording");
}

tervik::Result<ppkRINEXBatch> preparePPKRINEX(const tervik::Context& ctx,
                                              const std::string& toolDir,
                                              const std::string& project,
                                              const std::array<std::string, 3>& sources) {
  const std::string rinex = (fs::path(project) / "rinex").string();
  if (tervik::Error err = makeFolders(rinex)) return tervik::Fail(err);
  auto staging = stagingFolder::Make(rinex, ".prepare-");
  if (!staging) return tervik::Fail(staging.error());
  const auto names = ppkBatchNames(sources);
  for (int role = 0; role < 3; ++role) {
    if (tervik::Error err = ctx.Err()) return tervik::Fail(err);
    const std::string& source = sources[static_cast<std::size_t>(role)];
    if (source.empty()) continue;
    if (tervik::Error err = preparePPKInput(ctx, toolDir, staging->Path(), role, source,
                                            names[static_cast<std::size_t>(role)])) {
      // The error is prefixed with the role's name from ppkRoles.
      return tervik::Fail(tervik::Wrap(err, ppkRoles[static_cast<std::size_t>(role)]));
    }
  }
  auto listed = listNames(staging->Path());
  if (!listed) return tervik::Fail(listed.error());
  // Staging is empty only when no source was given.
  if (listed->empty()) return tervik::Fail(ppkDiagnostic("select at least one PPK input file"));
  // Cancellation is checked one last time, since nothing has been published yet.
  if (tervik::Error err = ctx.Err()) return tervik::Fail(err);
  auto published = publishPPKFiles(staging->Path(), rinex, *listed);
  if (!published) return tervik::Fail(published.error());
  ppkRINEXBatch batch;
  // The count covers every published file, including navigation files produced by convbin.
  batch.count = static_cast<int>(published->size());
  for (std::size_t role = 0; role < 3; ++role) {
    if (auto it = published->find(names[role].obs);
        !names[role].obs.empty() && it != published->end()) {
      batch.observation[role] = it->second;
    }
    if (auto it = published->find(names[role].nav);
        !names[role].nav.empty() && it != published->end()) {
      batch.navigation[role] = it->second;
    }
  }
  return batch;
}

tervik::Result<std::map<std::string, std::string>> publishPPKFiles(
    const std::string& staging, const std::string& directory,
    const std::vector<std::string>& names) {
  tervik::Error last;
  for (int attempt = 1; attempt <= 100; ++attempt) {
    // Attempt 1 uses the plain names. Later attempts add "-02" up to "-100", so "x.obs" becomes
    // "x-02.obs".
    const std::string suffix = attempt == 1 ? "" : fmt::format("-{:02d}", attempt);
    std::map<std::string, std::string> moved;
    tervik::Error err;
    for (const std::string& name : names) {
      const std::string_view stem = withoutExtension(name);
      const std::string target = (fs::path(directory) / (std::string(stem) + suffix +
                                                         std::string(name.substr(stem.size()))))
                                     .string();
      // All files of one attempt share a suffix, so the observation and navigation names of a role
      // stay paired.
      if ((err = movePPKFile((fs::path(staging) / name).string(), target))) break;
      moved[name] = target;
    }
    if (!err) return moved;
    tervik::Error rollback;
    // Files already moved go back to staging so the next attempt or the caller's cleanup sees the
    // full batch.
    for (const auto& [name, target] : moved) {
      rollback = tervik::Join(rollback, movePPKFile(target, (fs::path(staging) / name).string()));
    }
    // Only an existing-name clash with a clean rollback is worth another suffix. Any other failure
    // ends the publish.
    if (!tervik::Is(err, tervik::ErrExist) || rollback)
      return tervik::Fail(tervik::Join(err, rollback));
    last = err;
  }
  return tervik::Fail(last);
}

}  // namespace korvex::ppk
