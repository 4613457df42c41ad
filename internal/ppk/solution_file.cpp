/*
 * Checks and copies rnx2rtkp's position output, and finds a rover's newest solution again.
 * validatePPKPosition streams the source through lineReader into bufferedFile, first adding rover
 * and base lines, rewriting input names through the alias map and counting records by the quality
 * ppkPositionQuality returns; it ends with Flush and then Close, whose errors are joined.
 * latestRoverSolution matches file names in the solutions folder beside the rover's raw folder
 * and, for files that do not name their rover, uses the stems of the raw folder's files to decide
 * whether a name can belong only to this rover.
 */
#include "internal/ppk/solution_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "internal/ppk/diagnostic.h"
#include "internal/ppk/line_reader.h"
#include "internal/ppk/project_files.h"
#include "internal/ppk/rinex_text.h"
#include "internal/ppk/rinex_time.h"
#include "tervik/base/os_file.h"
#include "tervik/base/strings.h"

namespace korvex::ppk {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInputLine = "% inp file  : ";
constexpr std::string_view kRoverLine = "% rover raw: ";

// Collects output and writes it to a file in pieces of 4096 bytes.
class bufferedFile {
 public:
  explicit bufferedFile(tervik::File file) : file_(std::move(file)) {}
  // Appending only grows the buffer until it holds 4096 bytes or more; then the whole buffer is
  // written at once.
  tervik::Error Append(std::string_view text) {
    buf_.append(text);
    return buf_.size() >= 4096 ? Flush() : tervik::Error();
  }
  // Loops until every byte is written, since Write may take only part of the span; a write of 0
  // bytes without error returns ErrShortWrite instead of looping forever. The buffer is cleared
  // only after a full write, so on error it is kept.
  tervik::Error Flush() {
    std::size_t done = 0;
    while (done < buf_.size()) {
      auto w = file_.Write(
          {reinterpret_cast<const std::uint8_t*>(buf_.data()) + done, buf_.size() - done});
      if (w.err) return w.err;
      if (w.n == 0) return tervik::ErrShortWrite;
      done += w.n;
    }
    buf_.clear();
    return {};
  }
  // Close does not flush: callers must call Flush first or buffered text is lost.
  tervik::Error Close() { return file_.Close(); }

 private:
  tervik::File file_;
  std::string buf_;
};

}  // namespace

tervik::Result<int> ppkPositionQuality(std::string_view line) {
  // Fields are date, time, latitude, longitude, height, quality and satellite count; fields after
  // these are not checked. Example: "2024/06/24 08:20:00 35.1 136.9 104.7 1" has 6 fields and
  // fails.
  const tervik::Error invalid = ppkDiagnostic("rnx2rtkp produced an invalid position record");
  const auto f = splitFields(line);
  if (f.size() < 7 || !parseSolutionTime(f[0], f[1])) return tervik::Fail(invalid);
  for (int i = 2; i <= 4; ++i) {
    if (!parseDecimal(f[static_cast<std::size_t>(i)])) return tervik::Fail(invalid);
  }
  auto quality = parseDecimalInt(f[5]);
  auto satellites = parseDecimalInt(f[6]);
  // Quality outside 1..7 or fewer than one satellite makes the record invalid, so qualities 0 and
  // 8 are refused.
  if (!quality || *quality < 1 || *quality > 7 || !satellites || *satellites < 1) {
    return tervik::Fail(invalid);
  }
  return static_cast<int>(*quality);
}

tervik::Result<solutionCounts> validatePPKPosition(
    const tervik::Context& ctx, const std::string& source, const std::string& target,
    const std::map<std::string, std::string>& aliases, std::string_view baseSource,
    std::string_view roverRawName) {
  struct stat info {};
  // Only a missing source gets this diagnostic; other stat failures fall through to Open, which
  // reports its own error.
  if (::stat(source.c_str(), &info) != 0 && errno == ENOENT) {
    return tervik::Fail(ppkDiagnostic("rnx2rtkp did not produce a position file"));
  }
  auto lines = lineReader::Open(ctx, source);
  if (!lines) return tervik::Fail(lines.error());
  // Exclusive creation fails when `target` already exists, so an earlier file is never
  // overwritten.
  auto created = tervik::File::CreateExclusive(target, 0600);
  if (!created) return tervik::Fail(created.error());
  bufferedFile out(std::move(*created));
  solutionCounts counts;
  auto copy = [&]() -> tervik::Error {
    // The rover line comes first because latestRoverSolution reads the rover's name back from the
    // first line.
    for (std::string_view head : {kRoverLine, std::string_view("% base source: ")}) {
      const std::string_view value = head == kRoverLine ? roverRawName : baseSource;
      if (tervik::Error err = out.Append(std::string(head) + std::string(value) + "\r\n"))
        return err;
    }
    while (lines->Scan()) {
      std::string_view line = lines->Line();
      std::string rewritten;
      // The rest of the line must equal an alias key exactly, e.g. "rover.obs" becomes
      // "rinex/rov_x.obs"; names without a key stay as they are.
      if (line.starts_with(kInputLine)) {
        if (auto alias = aliases.find(std::string(line.substr(kInputLine.size())));
            alias != aliases.end()) {
          rewritten = std::string(kInputLine) + alias->second;
          line = rewritten;
        }
      }
      const std::string_view trimmed = tervik::TrimSpace(line);
      // Blank lines and "%" lines are copied unchecked; any other line must be a valid record, and
      // the first bad one stops the copy with its diagnostic.
      if (!trimmed.empty() && !trimmed.starts_with('%')) {
        auto quality = ppkPositionQuality(line);
        if (!quality) return quality.error();
        ++counts.total;
        if (*quality == 1) ++counts.fixed;
        if (*quality == 2) ++counts.floating;
      }
      if (tervik::Error err = out.Append(line)) return err;
      if (tervik::Error err = out.Append("\r\n")) return err;
    }
    if (lines->Err()) return lines->Err();
    // A file of only headers and blank lines is refused here, after the full copy.
    if (counts.total == 0) {
      return ppkDiagnostic(
          "rnx2rtkp returned no solution epochs; check for overlapping observations and matching "
          "navigation");
    }
    return out.Flush();
  };
  // Close runs even after a failed copy, and both errors are joined.
  const tervik::Error copied = copy();
  tervik::Error err = tervik::Join(copied, out.Close());
  if (err) return tervik::Fail(err);
  return counts;
}

tervik::Result<std::string> latestRoverSolution(const std::string& rover) {
  const fs::path raw = fs::path(rover).parent_path();
  const fs::path solutions = raw.parent_path() / "solutions";
  const std::string roverName = fs::path(rover).filename().string();
  const std::string stem = "rov_" + std::string(withoutExtension(roverName));
  std::error_code ec;
  fs::directory_iterator solutionFiles(solutions, ec);
  // A project without a solutions folder simply has no solution, not an error.
  if (ec == std::errc::no_such_file_or_directory) return std::string();
  if (ec) return tervik::Fail(pathError("open", solutions.string(), ec.value()));

  std::map<std::string, int> rawStems;  // lower-cased "rov_" + raw name without extension
  // Counts raw files per stem, skipping .tag files: track.log and track.ubx both add to rov_track,
  // giving that stem a count of 2.
  for (fs::directory_iterator it(raw, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->is_regular_file(ec) && !hasSuffixFold(name, ".tag")) {
      ++rawStems[lowerASCII("rov_" + std::string(withoutExtension(name)))];
    }
  }
  if (ec) return tervik::Fail(pathError("open", raw.string(), ec.value()));
  // True only when exactly one raw file gives this stem, compared without case.
  const bool onlyRover = rawStems[lowerASCII(stem)] == 1;

  std::string best;
  fs::file_time_type bestTime{};
  for (fs::directory_iterator end; !ec && solutionFiles != end; solutionFiles.increment(ec)) {
    const fs::directory_entry& entry = *solutionFiles;
    const std::string name = entry.path().filename().string();
    const std::string_view base = withoutExtension(name);
    // The extension is compared without case while the stem must match exactly; rov_track-02.pos
    // passes on its prefix "rov_track-".
    if (!entry.is_regular_file(ec) || !equalFold(name.substr(base.size()), ".pos")) continue;
    if (base != stem && !base.starts_with(stem + "-")) continue;
    auto lines = lineReader::Open({}, entry.path().string());
    if (!lines) return tervik::Fail(lines.error());
    const std::string_view first = lines->Scan() ? lines->Line() : std::string_view();
    if (first.starts_with(kRoverLine)) {
      // The named rover is compared without case, so "TRACK.LOG" matches track.log.
      if (!equalFold(first.substr(kRoverLine.size()), roverName)) continue;
    } else {
      // Older solutions do not name their rover: only a name no other raw file can claim counts.
      if (!onlyRover) continue;
      if (base != stem) {
        const std::string_view suffix = base.substr(stem.size() + 1);
        auto n = parseDecimalInt(suffix);
        // The suffix must be a number of at least 2 written with at least two digits ("02" passes,
        // "2" does not), and no raw file may own the whole name as its stem.
        if (!n || *n < 2 || fmt::format("{:02d}", *n) != suffix ||
            rawStems.contains(lowerASCII(base))) {
          continue;
        }
      }
    }
    const fs::file_time_type when = entry.last_write_time(ec);
    if (ec) return tervik::Fail(pathError("stat", entry.path().string(), ec.value()));
    // The newest write time wins; ties go to the larger path, so the choice does not depend on
    // directory order.
    if (best.empty() || when > bestTime || (when == bestTime && entry.path().string() > best)) {
      best = entry.path().string();
      bestTime = when;
    }
  }
  if (ec) return tervik::Fail(pathError("open", solutions.string(), ec.value()));
  return best;
}

}  // namespace korvex::ppk
