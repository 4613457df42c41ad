/*
 * Checks RINEX 2 and 3 broadcast navigation files and picks the ones a PPK run uses.
 * checkPPKNavigation reads the first header line for version and type and skips to END OF HEADER.
 * findEphemeris then streams the records for one complete ephemeris inside the window from
 * readPPKNAVWindow. ppkNavigation tries the manual file first and stops if it is usable. Otherwise
 * it tries, for the base and then the rover, the RTCM3 conversion output and the companion files
 * beside the input, reporting each file accepted or skipped and checking each path at most once.
 */
#include "internal/ppk/navigation.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>

#include "internal/ppk/diagnostic.h"
#include "internal/ppk/input_role.h"
#include "internal/ppk/line_reader.h"
#include "internal/ppk/project_files.h"
#include "internal/ppk/rinex_text.h"
#include "internal/ppk/rinex_time.h"
#include "internal/ppk/roles.h"
#include "tervik/base/strings.h"

namespace korvex::ppk {
namespace {

namespace fs = std::filesystem;

// Ephemeris epochs may lie up to six hours before the first or after the last observation, so a
// 12:00–13:00 window accepts 06:00 to 19:00.
constexpr auto kWindowMargin = std::chrono::hours(6);

// The label of a RINEX header line: columns 61 on, trimmed.
std::string_view headerLabel(std::string_view line) {
  return line.size() > 60 ? tervik::TrimSpace(line.substr(60)) : std::string_view();
}

enum class ephemeris { none, outside, inside };

// Scans the records after the header for a complete ephemeris record within `window`.
ephemeris findEphemeris(const tervik::Context& ctx, lineReader& lines, bool rinex3, char fileType,
                        const ppkNAVWindow& window) {
  ephemeris found = ephemeris::none;
  // A record's first line must hold its three number fields after the head: 23 + 3 × 19 = 80
  // columns in RINEX 3, 22 + 57 = 79 in RINEX 2.
  const std::size_t minLength = rinex3 ? 80 : 79;
  // Continuation lines start with this many blank columns before their number fields.
  const std::size_t lead = rinex3 ? 4 : 3;
  while (!ctx.Err() && lines.Scan()) {
    const std::string_view first = lines.Line();
    if (tervik::TrimSpace(first).empty() || first.size() < minLength) continue;
    int continuation = 7;
    std::string_view head = first.substr(0, rinex3 ? 23 : 22);
    if (rinex3) {
      // RINEX 3 records start with a system letter; GLONASS (R) and SBAS (S) records have three
      // continuation lines, the others seven.
      if (std::string_view("GRECJSI").find(first[0]) == std::string_view::npos) continue;
      if (first[0] == 'R' || first[0] == 'S') continuation = 3;
      head.remove_prefix(1);
    } else if (fileType == 'G' || fileType == 'H') {
      continuation = 3;
    }
    // The head splits into the satellite number and six date fields; the date text runs from the
    // year field to the seconds field in the line itself.
    const auto f = splitFields(head);
    if (f.size() != 7) continue;
    auto satellite = parseDecimalInt(f[0]);
    if (!satellite || *satellite < 1) continue;
    const std::string_view dateText(f[1].data(),
                                    static_cast<std::size_t>(f[6].end() - f[1].begin()));
    auto epoch = parsePPKEpoch(dateText, rinex3);
    if (!epoch || !ppkNAVNumbers(first.substr(rinex3 ? 23 : 22), 3)) continue;
    bool complete = true;
    // Every continuation line is read even after one fails, so the next Scan starts at the next
    // record.
    for (int line = 1; line <= continuation; ++line) {
      // A file that ends inside a record keeps whatever was found before it.
      if (!lines.Scan()) return found;
      const std::string_view next = lines.Line();
      // In seven-line records, lines five to seven need only one number each.
      const int numbers = continuation == 7 && line >= 5 ? 1 : 4;
      if (next.size() < lead || !tervik::TrimSpace(next.substr(0, lead)).empty() ||
          !ppkNAVNumbers(next.substr(lead), numbers)) {
        complete = false;
      }
    }
    if (!complete) continue;
    // The first complete record inside the window ends the scan; records outside are remembered so
    // the caller can tell outside from none.
    if (window.Contains(*epoch)) return ephemeris::inside;
    found = ephemeris::outside;
  }
  return found;
}

std::string lowerCleaned(const std::string& path) {
  return lowerASCII(fs::path(path).lexically_normal().string());
}

}  // namespace

bool ppkNAVWindow::Contains(const tervik::Time& epoch) const {
  // A zero bound leaves that side open, so the default window contains every epoch.
  if (!first.IsZero() && epoch.Before(first.Add(-kWindowMargin))) return false;
  if (!last.IsZero() && epoch.After(last.Add(kWindowMargin))) return false;
  return true;
}

bool ppkNAVNumbers(std::string_view text, int count) {
  // Each number takes a 19-column field, so `count` numbers need count × 19 characters.
  if (text.size() < static_cast<std::size_t>(count) * 19) return false;
  for (int i = 0; i < count; ++i) {
    std::string field(tervik::TrimSpace(text.substr(static_cast<std::size_t>(i) * 19, 19)));
    // Fortran-style exponents are mapped so that 1.5D+02 parses as 1.5E+02.
    std::replace(field.begin(), field.end(), 'D', 'E');
    std::replace(field.begin(), field.end(), 'd', 'e');
    if (!parseDecimal(field)) return false;
  }
  return true;
}

tervik::Error checkPPKNavigation(const tervik::Context& ctx, const std::string& path,
                                 const ppkNAVWindow& window) {
  const tervik::Error unreadable = ppkDiagnostic("file missing or unreadable");
  struct stat info {};
  // stat comes first, so a missing path and a directory get the same diagnostic and a non-regular
  // file is never opened.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return unreadable;
  auto lines = lineReader::Open(ctx, path);
  if (!lines) return unreadable;
  if (!lines->Scan()) {
    // A read error on the first line is returned as it is, not as a diagnostic.
    if (lines->Err()) return lines->Err();
    return ppkDiagnostic("navigation header missing");
  }
  const rinexHeader header = ppkRINEXHeader(lines->Line());
  if (header.version < 2 || header.version >= 4 || !navigationType(header.type)) {
    return ppkDiagnostic("RTKLIB 2.4.3 requires a RINEX 2 or 3 broadcast navigation file");
  }
  bool ended = false;
  while (!ended && lines->Scan()) ended = headerLabel(lines->Line()) == "END OF HEADER";
  if (!ended) return ppkDiagnostic("navigation header incomplete");
  switch (findEphemeris(ctx, *lines, header.version >= 3, header.type, window)) {
    case ephemeris::inside:
      return {};
    case ephemeris::outside:
      return ppkDiagnostic("ephemeris epochs outside the observation window");
    case ephemeris::none:
      break;
  }
  return ppkDiagnostic("no complete broadcast ephemeris record");
}

bool usablePPKNavigation(const tervik::Context& ctx, const std::string& path,
                         std::string_view label, const Report& report, const ppkNAVWindow& window) {
  // An empty path fails without a report; any other failure is reported with its diagnostic text,
  // or with the error's own text when it is not a diagnostic.
  if (path.empty()) return false;
  tervik::Error err = checkPPKNavigation(ctx, path, window);
  if (!err) return true;
  const auto reason = ppkDiagnosticText(err);
  report(fmt::format("Skipped NAV ({}): {} ({})", label, fileName(path),
                     reason ? *reason : err.Text()));
  return false;
}

ppkNAVWindow readPPKNAVWindow(const tervik::Context& ctx, const std::string& observation) {
  auto lines = lineReader::Open(ctx, observation);
  if (!lines || !lines->Scan()) return {};
  const rinexHeader header = ppkRINEXHeader(lines->Line());
  if (header.version < 2 || header.version >= 4 || header.type != 'O') return {};
  ppkNAVWindow window;
  bool ended = false;
  while (!ended && lines->Scan()) {
    const std::string_view line = lines->Line();
    const std::string_view label = headerLabel(line);
    if (label == "TIME OF FIRST OBS" || label == "TIME OF LAST OBS") {
      // Header time lines are parsed from their first 43 columns with the RINEX 3 epoch layout,
      // whatever the file's version.
      auto t = parsePPKEpoch(line.substr(0, 43), true);
      if (t) (label == "TIME OF FIRST OBS" ? window.first : window.last) = *t;
    }
    ended = label == "END OF HEADER";
  }
  if (!ended) return {};
  // The body is scanned only when a header time is missing. The earliest and latest epochs fill
  // the gaps, and when only one side is known it is copied to the other, so a single epoch gives a
  // zero-length window.
  if (window.first.IsZero() || window.last.IsZero()) {
    tervik::Time earliest, latest;
    while (lines->Scan()) {
      auto t = ppkObservationEpoch(lines->Line(), header.version >= 3);
      if (!t) continue;
      if (earliest.IsZero() || t->Before(earliest)) earliest = *t;
      if (latest.IsZero() || t->After(latest)) latest = *t;
    }
    if (window.first.IsZero()) window.first = earliest;
    if (window.last.IsZero()) window.last = latest;
    if (window.first.IsZero()) window.first = window.last;
    if (window.last.IsZero()) window.last = window.first;
  }
  return window;
}

std::vector<std::string> ppkCompanionNavigation(const std::string& input) {
  if (input.empty()) return {};
  const fs::path path(input);
  const std::string ext = path.extension().string();
  const std::string stem = input.substr(0, input.size() - ext.size());
  // base.24o yields base.nav and, because .24o is a short RINEX observation extension, also
  // base.24n, base.24g, base.24h, base.24j and base.24l.
  std::vector<std::string> candidates{stem + ".nav"};
  if (ppkShortRINEXExtension(ext, "o")) {
    for (char kind : std::string_view("nghjl"))
      candidates.push_back(stem + ext.substr(0, 3) + kind);
  }
  std::vector<std::string> kept;
  for (const std::string& candidate : candidates) {
    // The input is never taken as its own companion, case ignored.
    if (equalFold(candidate, input)) continue;
    struct stat info {};
    // Only candidates that do not exist are dropped; other lstat failures keep the path, so the
    // check reports it.
    if (::lstat(candidate.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) continue;
    kept.push_back(candidate);
  }
  return kept;
}

std::vector<std::string> ppkNavigation(const tervik::Context& ctx,
                                       const std::array<std::string, 3>& inputs,
                                       const ppkRINEXBatch& batch, const Report& report) {
  // A conversion of the base-navigation input takes the place of the input itself.
  const std::string& manual = batch.navigation[kBaseNavigation].empty()
                                  ? inputs[kBaseNavigation]
                                  : batch.navigation[kBaseNavigation];
  // The manual file is checked without a window, and when it is usable it is the only file
  // returned.
  if (usablePPKNavigation(ctx, manual, "manual", report, {})) {
    report("Broadcast NAV (manual): " + fileName(manual));
    return {manual};
  }
  std::set<std::string> considered;
  // The manual path is recorded so it is not checked again as a conversion or companion; the keys
  // are lowercased, normalised paths.
  if (!manual.empty()) considered.insert(lowerCleaned(manual));
  std::vector<std::string> accepted;
  auto consider = [&](const std::string& path, const std::string& label,
                      const ppkNAVWindow& window) {
    if (path.empty() || !considered.insert(lowerCleaned(path)).second) return;
    if (!usablePPKNavigation(ctx, path, label, report, window)) return;
    report(fmt::format("Broadcast NAV ({}): {}", label, fileName(path)));
    accepted.push_back(path);
  };
  for (int role : {kBaseObservation, kRover}) {
    const std::string label = role == kRover ? "Rover" : "Base";
    const auto r = static_cast<std::size_t>(role);
    // Conversion outputs are checked without a window; companions use the window of the converted
    // observation file, or of the input when there is none.
    consider(batch.navigation[r], label + " RTCM3 conversion", {});
    const auto companions = ppkCompanionNavigation(inputs[r]);
    if (companions.empty()) continue;
    // The window is read only when there are companions to check.
    const ppkNAVWindow window =
        readPPKNAVWindow(ctx, batch.observation[r].empty() ? inputs[r] : batch.observation[r]);
    for (const std::string& companion : companions)
      consider(companion, label + " companion", window);
  }
  return accepted;
}

}  // namespace korvex::ppk
