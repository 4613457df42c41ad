/*
 * Runs the two jobs the rover menu starts. importRoverBase archives a base file for a rover and
 * reports the role it took. processRoverPPK takes these steps in order: it checks the rover name
 * and that the base exists, vets the manual navigation file, converts the inputs to RINEX under
 * the project folder, chooses navigation files and solves, reporting each step.
 */
#include "internal/ppk/process_rover.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "internal/ppk/base_store.h"
#include "internal/ppk/diagnostic.h"
#include "internal/ppk/navigation.h"
#include "internal/ppk/project_files.h"
#include "internal/ppk/rinex_batch.h"
#include "internal/ppk/roles.h"
#include "internal/ppk/solve.h"

namespace korvex::ppk {
namespace {

namespace fs = std::filesystem;

}  // namespace

const tervik::Error errPPKBaseRequired = tervik::Error::New(
    "Base observations missing. Click the Rover file and import a Base observation file before "
    "solving.");

tervik::Error importRoverBase(const tervik::Context& ctx, const std::string& rover,
                              const std::string& source, const Report& report) {
  // archiveRoverBase yields the role the file took, and the reported name is looked up in ppkRoles
  // by that role.
  auto role = archiveRoverBase(ctx, rover, source);
  if (!role) return role.error();
  report(
      fmt::format("Imported {}: {}", ppkRoles[static_cast<std::size_t>(*role)], fileName(source)));
  return {};
}

tervik::Error processRoverPPK(const tervik::Context& ctx, const std::string& toolDir,
                              const std::string& rover, const Report& report, Progress& progress) {
  progress.Update(5, 100);
  // The bar shows 5 of 100 at once. The scope guard ends the task without success on every early
  // return; after the Finish(true) at the end, its Finish(false) changes nothing.
  progressScope ended(progress);
  if (unsafeFileName(fileName(rover))) {
    return ppkDiagnostic("rename the rover file: its name has a backslash or a control character");
  }
  auto inputs = roverPPKInputs(rover);
  if (!inputs) return inputs.error();
  const std::string& base = (*inputs)[kBaseObservation];
  struct stat info {};
  // An empty base selection and a base file that no longer exists both give the plain
  // base-required error; any other stat failure returns its OS error.
  if (base.empty()) return errPPKBaseRequired;
  if (::stat(base.c_str(), &info) != 0) {
    if (errno == ENOENT) return errPPKBaseRequired;
    return pathError("stat", base, errno);
  }
  report("Preparing Rover and Base RINEX: " + fileName(rover) + " / " + fileName(base));
  std::string& manual = (*inputs)[kBaseNavigation];
  // A manual navigation file that fails the checks is reported as skipped and cleared, so
  // ppkNavigation falls back to converted and companion files. The empty window accepts any epoch.
  if (!usablePPKNavigation(ctx, manual, "manual", report, {})) manual.clear();

  // The project folder is two levels above the rover file: /data/P/rover/r.ubx gives /data/P.
  const std::string project = fs::path(rover).parent_path().parent_path().string();
  auto batch = preparePPKRINEX(ctx, toolDir, project, *inputs);
  if (!batch) return batch.error();
  const std::string projectName = fs::path(project).filename().string();
  report(fmt::format("Prepared {} RINEX files in {}/rinex.", batch->count, projectName));

  const auto navigation = ppkNavigation(ctx, *inputs, *batch, report);
  // The returned list cannot carry a cancellation that happened while navigation files were
  // checked, so the context is checked here.
  if (tervik::Error err = ctx.Err()) return err;
  if (navigation.empty()) {
    return ppkDiagnostic(
        "No usable NAV for the selected Base or Rover. Right-click and choose Import Base File… "
        "to add matching broadcast navigation.");
  }
  report("Running RTKLIB Combined PPK (kinematic, three frequencies).");
  auto solution = solvePPK(ctx, toolDir, project, rover, progress, *batch, navigation);
  if (!solution) return solution.error();
  // Other counts the epochs that are neither fixed nor float: total minus both counts.
  report(fmt::format("FIX {} | FLOAT {} | Other {} | Saved {}/solutions/{}", solution->fixed,
                     solution->floating, solution->total - solution->fixed - solution->floating,
                     projectName, fileName(solution->path)));
  progress.Finish(true);
  return {};
}

}  // namespace korvex::ppk
