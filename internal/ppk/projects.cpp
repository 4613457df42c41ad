/*
 * Works out which day folder a raw recording belongs to, copies it into that folder's raw
 * subfolder, and lists the day projects with their rover files. The date comes from the file
 * name's digits, or else from the file's creation time. importRawProjectFile checks the source
 * first, then creates the folders, copies the file and its tag into a staging folder, and moves
 * both into place. readRawProjects goes through the day folders and drops files that are sidecars,
 * correction logs or navigation files. validProjectDate, recordingCorrectionName and makeFolders
 * are shared with other PPK code.
 */
#include "internal/ppk/projects.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "internal/ppk/project_files.h"
#include "internal/ppk/rinex_time.h"
#include "internal/ppk/staging.h"
#include "tervik/base/file_time.h"
#include "tervik/base/os_error.h"
#include "tervik/base/time.h"

namespace korvex::ppk {
namespace {

namespace fs = std::filesystem;

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Tests only the extension after the last dot, ".nav" in any case or a short RINEX extension of a
// navigation letter. readRawProjects still reads the header before dropping a file.
bool isNavigationName(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = name.substr(dot);
  return equalFold(ext, ".nav") || ppkShortRINEXExtension(ext, "nghjl");
}

// A failed open or step sets `ec` and ends the loop. What was read so far is still sorted and
// returned, so callers must check `ec` first. The order is plain byte order of the names, so
// "COM3…" sorts before "notes…".
std::vector<fs::directory_entry> sortedEntries(const fs::path& folder, std::error_code& ec) {
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(*it);
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.path().filename().string() < b.path().filename().string();
  });
  return entries;
}

}  // namespace

// The two-digit year is needed to bound the day: "240230" fails because February 2024 has 29 days.
// Any non-digit or a length other than six fails before any value is read.
bool validProjectDate(std::string_view s) {
  if (s.size() != 6 || !allDigits(s)) return false;
  const int year = fileNameYear(digitsValue(s.substr(0, 2)));
  const int month = digitsValue(s.substr(2, 2));
  const int day = digitsValue(s.substr(4, 2));
  return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

// Example: "COM3_240105103000_123456789.correction.log" loses its suffix and becomes 27
// characters. The last 23 characters, "_240105103000_123456789", are an underscore, 12 digits, an
// underscore and 9 digits.
bool recordingCorrectionName(std::string_view name) {
  constexpr std::string_view kSuffix = ".correction.log";
  if (!name.ends_with(kSuffix)) return false;
  name.remove_suffix(kSuffix.size());
  // {head}_{12 digits}_{9 digits}, with a non-empty head
  if (name.size() < 1 + 1 + 12 + 1 + 9) return false;
  const std::string_view tail = name.substr(name.size() - 23);
  return tail[0] == '_' && allDigits(tail.substr(1, 12)) && tail[13] == '_' &&
         allDigits(tail.substr(14));
}

tervik::Error makeFolders(const std::string& path) {
  fs::path p(path);
  std::vector<fs::path> missing;
  // Walks upward and collects every path that stat cannot see, stopping at the first one that
  // exists or at the filesystem root, where the parent equals the path.
  for (; !p.empty(); p = p.parent_path()) {
    struct stat info {};
    if (::stat(p.c_str(), &info) == 0) break;
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  // Creates the folders from the top down so each parent exists before its child. EEXIST is
  // accepted, so a folder made in between still counts as success.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0755) != 0 && errno != EEXIST) {
      return pathError("mkdir", it->string(), errno);
    }
  }
  // The final stat catches a path that already existed as a plain file, which ends in ENOTDIR.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return pathError("mkdir", path, errno);
  if (!S_ISDIR(info.st_mode)) return pathError("mkdir", path, ENOTDIR);
  return {};
}

tervik::Result<std::string> rawProjectDate(std::string_view fileName, const std::string& path) {
  // Only runs of 6, 10 or 12 digits count, and only their first six digits are read as a date. In
  // "x_2402301030_240106" the first run fails, so the second run gives "240106".
  for (std::string_view run : digitRuns(withoutExtension(fileName))) {
    if ((run.size() == 6 || run.size() == 10 || run.size() == 12) &&
        validProjectDate(run.substr(0, 6))) {
      return std::string(run.substr(0, 6));
    }
  }
  auto created = tervik::CreationTime(path);
  if (!created) return tervik::Fail(created.error());
  // A zero time is treated as "no creation time" rather than read as a 1970 date.
  if (created->UnixNano() == 0)
    return tervik::Fail(tervik::Error::New("file creation time unavailable"));
  return tervik::FormatStrftime(*created, "%y%m%d", false);
}

tervik::Result<std::string> importRawProjectFile(const tervik::Context& ctx,
                                                 const std::string& root, const std::string& path) {
  // stat follows symlinks, so a link to a regular file passes. All of the refusals come before any
  // folder is created.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return tervik::Fail(pathError("stat", path, errno));
  }
  if (!S_ISREG(info.st_mode)) return tervik::Fail(tervik::Error::New("select a regular file"));
  const std::string name = fs::path(path).filename().string();
  if (hasSuffixFold(name, ".tag")) {
    return tervik::Fail(tervik::Error::New("select the recording, not its .tag sidecar"));
  }
  if (unsafeFileName(name)) {
    return tervik::Fail(
        tervik::Error::New("select a file whose name has no backslash or control characters"));
  }
  auto date = rawProjectDate(name, path);
  if (!date) return tervik::Fail(date.error());
  const fs::path project = fs::path(root) / *date;
  const fs::path raw = project / "raw";
  // The day and raw folders are created before the copy and stay even when the import fails later.
  if (tervik::Error err = makeFolders(raw.string())) return tervik::Fail(err);
  // Staging sits inside the day folder, so a refused or cancelled copy never shows up in raw.
  auto staging = stagingFolder::Make(project.string(), ".korvex-import-");
  if (!staging) return tervik::Fail(staging.error());
  const std::string staged = staging->Join(name);
  if (tervik::Error err = copyPPKSource(ctx, path, staged)) return tervik::Fail(err);
  if (tervik::Error err = copyPPKTag(ctx, path, staged)) return tervik::Fail(err);

  const std::string target = (raw / name).string();
  const std::string stagedTag = staged + ".tag";
  // symlink_status sees the staged tag without following it. There is only a tag if copyPPKTag put
  // one there.
  const bool hasTag = fs::exists(fs::symlink_status(stagedTag));
  tervik::Error err;
  // The tag goes in first. If the recording then cannot move, for example because a file of that
  // name exists, the tag is moved back so neither file stays published.
  if (hasTag) err = movePPKFile(stagedTag, target + ".tag");
  if (!err) {
    err = movePPKFile(staged, target);
    if (err && hasTag) err = tervik::Join(err, movePPKFile(target + ".tag", stagedTag));
  }
  if (err) {
    // The wrapped message keeps the cause after it, so the text starts with "a file named …
    // already exists in project …".
    if (tervik::Is(err, tervik::ErrExist)) {
      return tervik::Fail(tervik::Wrap(
          err, fmt::format("a file named {} already exists in project {}", name, *date)));
    }
    return tervik::Fail(err);
  }
  return target;
}

tervik::Result<std::vector<rawProject>> readRawProjects(const std::string& root) {
  std::error_code ec;
  auto days = sortedEntries(root, ec);
  // A missing root yields an empty list. Any other open error fails the whole listing.
  if (ec == std::errc::no_such_file_or_directory) return std::vector<rawProject>{};
  if (ec) return tervik::Fail(pathError("open", root, ec.value()));
  // Reversing the name order puts the highest yyMMdd first.
  std::reverse(days.begin(), days.end());
  std::vector<rawProject> projects;
  for (const auto& day : days) {
    const std::string date = day.path().filename().string();
    if (!validProjectDate(date) || !day.is_directory(ec)) continue;
    const fs::path raw = day.path() / "raw";
    auto files = sortedEntries(raw, ec);
    if (ec == std::errc::no_such_file_or_directory) continue;
    if (ec) return tervik::Fail(pathError("open", raw.string(), ec.value()));
    rawProject project{date, {}};
    for (const auto& file : files) {
      const std::string name = file.path().filename().string();
      // is_regular_file follows links, so symlinks are excluded by a separate check.
      if (!file.is_regular_file(ec) || file.is_symlink(ec)) continue;
      if (hasSuffixFold(name, ".tag") || recordingCorrectionName(name)) continue;
      if (isNavigationName(name)) {
        // A navigation-looking name is dropped only when its header says N, G, H, J or L. A text
        // file named "notes.24n" stays in the list.
        const char type = projectRINEXType(file.path().string());
        if (type != 0 && std::string_view("NGHJL").find(type) != std::string_view::npos) continue;
      }
      project.files.push_back(name);
    }
    if (!project.files.empty()) projects.push_back(std::move(project));
  }
  return projects;
}

}  // namespace korvex::ppk
