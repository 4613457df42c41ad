/*
 * Runs one PPK solve in a staging folder inside the project's solutions folder: the rover, base
 * and navigation files are copied in under fixed names, a configuration is written, rnx2rtkp runs
 * with a progress meter fed from its output, and validatePPKPosition checks and rewrites the
 * output before publishPPKFiles publishes it into solutions. The alias map built during the copies
 * links each fixed name back to its source, so the published file lists the project's own paths.
 */
#include "internal/ppk/solve.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "internal/ppk/diagnostic.h"
#include "internal/ppk/line_reader.h"
#include "internal/ppk/project_files.h"
#include "internal/ppk/projects.h"
#include "internal/ppk/rinex_text.h"
#include "internal/ppk/roles.h"
#include "internal/ppk/rtklib_commands.h"
#include "internal/ppk/rtklib_tools.h"
#include "internal/ppk/solution_file.h"
#include "internal/ppk/solver_progress.h"
#include "internal/ppk/staging.h"
#include "tervik/base/os_file.h"
#include "tervik/base/strings.h"

namespace korvex::ppk {
namespace {

namespace fs = std::filesystem;

// How a solution names an input: its path below the project with "/" separators, or its file
// name when it lies elsewhere.
std::string alias(const std::string& project, const std::string& source) {
  // With project /p, /p/rinex/a.obs gives "rinex/a.obs" and /q/a.obs gives "a.obs"; an empty
  // relative path also falls back to the file name.
  std::string rel = fs::path(source).lexically_relative(project).generic_string();
  if (rel.empty() || rel.starts_with("..")) return fs::path(source).filename().string();
  // Any backslash left after generic_string becomes "/", so aliases use one separator.
  std::replace(rel.begin(), rel.end(), '\\', '/');
  return rel;
}

tervik::Error writeConfiguration(const std::string& path) {
  // Exclusive creation with mode 0600 fails if the file exists; one Write must take the whole
  // text, a shorter count becoming ErrShortWrite, and Close runs even after a write error.
  auto file = tervik::File::CreateExclusive(path, 0600);
  if (!file) return file.error();
  const std::string_view text = ppkConfiguration();
  auto written = file->Write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  tervik::Error err = written.err;
  if (!err && written.n != text.size()) err = tervik::ErrShortWrite;
  return tervik::Join(err, file->Close());
}

}  // namespace

tervik::Result<std::optional<std::array<std::string, 3>>> ppkBaseHeaderXYZ(
    const tervik::Context& ctx, const std::string& path) {
  using position = std::optional<std::array<std::string, 3>>;
  auto lines = lineReader::Open(ctx, path);
  if (!lines) return tervik::Fail(lines.error());
  while (lines->Scan()) {
    const std::string_view line = lines->Line();
    // RINEX header labels start at column 61, so a shorter line cannot carry one; the first 60
    // columns hold the values.
    if (line.size() < 60) continue;
    const std::string_view label = tervik::TrimSpace(line.substr(60));
    // Only the header is searched; the first APPROX POSITION XYZ line decides, and a malformed one
    // gives no position rather than an error.
    if (label == "END OF HEADER") return position();
    if (label != "APPROX POSITION XYZ") continue;
    const auto f = splitFields(line.substr(0, 60));
    if (f.size() != 3) return position();
    bool nonZero = false;
    for (std::string_view v : f) {
      auto number = parseDecimal(v);
      if (!number) return position();
      nonZero = nonZero || *number != 0;
    }
    // Three zero values, such as 0.0000 each, count as no position.
    if (!nonZero) return position();
    return position(
        std::array<std::string, 3>{std::string(f[0]), std::string(f[1]), std::string(f[2])});
  }
  if (lines->Err()) return tervik::Fail(lines->Err());
  return position();
}

tervik::Result<ppkSolution> solvePPK(const tervik::Context& ctx, const std::string& toolDir,
                                     const std::string& project, const std::string& roverRaw,
                                     Progress& progress, const ppkRINEXBatch& batch,
                                     const std::vector<std::string>& navigation) {
  const std::string& roverObs = batch.observation[kRover];
  const std::string& baseObs = batch.observation[kBaseObservation];
  // Both observation slots must be filled before any tool lookup or folder creation.
  if (roverObs.empty() || baseObs.empty()) {
    return tervik::Fail(ppkDiagnostic("select both rover and base observations for PPK"));
  }
  auto tool = requireRTKLIBTool(toolDir, rtklibTool::rnx2rtkp);
  if (!tool) return tervik::Fail(tool.error());
  const std::string solutions = (fs::path(project) / "solutions").string();
  if (tervik::Error err = makeFolders(solutions)) return tervik::Fail(err);
  // The staging folder is made inside solutions, which must exist first, with the prefix
  // ".solve-".
  auto work = stagingFolder::Make(solutions, ".solve-");
  if (!work) return tervik::Fail(work.error());

  // Navigation files become broadcast-1.nav, broadcast-2.nav, ... in the order given, and their
  // count is passed to runRnx2rtkp.
  std::vector<std::pair<std::string, std::string>> copies{{roverObs, "rover.obs"},
                                                          {baseObs, "base.obs"}};
  for (std::size_t i = 0; i < navigation.size(); ++i) {
    copies.emplace_back(navigation[i], fmt::format("broadcast-{}.nav", i + 1));
  }
  std::map<std::string, std::string> aliases;
  for (const auto& [source, name] : copies) {
    if (tervik::Error err = copyPPKSource(ctx, source, work->Join(name))) return tervik::Fail(err);
    // Keyed by the fixed name, as validatePPKPosition matches "% inp file" values against these
    // keys.
    aliases[name] = alias(project, source);
  }

  auto base = ppkBaseHeaderXYZ(ctx, work->Join("base.obs"));
  if (!base) return tervik::Fail(base.error());
  // A header position is passed to runRnx2rtkp and named as the base source; without one the text
  // records that RTKLIB averages the base's single positions.
  const std::string baseSource =
      *base ? "base RINEX APPROX POSITION XYZ" : "RTKLIB average of base single positions";
  if (tervik::Error err = writeConfiguration(work->Join("ppk.conf"))) return tervik::Fail(err);

  ppkEpochIndex index = indexPPKEpochs(ctx, work->Join("rover.obs"));
  tervik::OutputSink sink;
  std::shared_ptr<ppkSolverProgress> meter;
  // Without an index progress is set to 0 of 0, which the tests show as indeterminate; otherwise
  // the sink holds the meter by shared_ptr, so every copy of the sink keeps it alive.
  if (index.empty()) {
    progress.Update(0, 0);
  } else {
    meter = std::make_shared<ppkSolverProgress>(progress, std::move(index));
    sink = [meter](std::span<const std::uint8_t> data) { meter->Write(data); };
  }
  if (tervik::Error err = runRnx2rtkp(ctx, *tool, work->Path(), *base, navigation.size(), sink)) {
    return tervik::Fail(err);
  }

  // Named after the original rover observation file, not the staged rover.obs: rov_x.obs gives
  // rov_x.pos.
  const std::string name =
      std::string(withoutExtension(fs::path(roverObs).filename().string())) + ".pos";
  auto counts = validatePPKPosition(ctx, work->Join("output.pos"), work->Join(name), aliases,
                                    baseSource, fs::path(roverRaw).filename().string());
  if (!counts) return tervik::Fail(counts.error());
  // A cancel that arrives during validation stops before anything is published.
  if (tervik::Error err = ctx.Err()) return tervik::Fail(err);
  auto published = publishPPKFiles(work->Path(), solutions, {name});
  if (!published) return tervik::Fail(published.error());
  // publishPPKFiles maps each staged name to its final path, which may carry a -NN suffix.
  return ppkSolution{published->at(name), counts->total, counts->fixed, counts->floating};
}

}  // namespace korvex::ppk
