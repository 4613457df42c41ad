/*
 * Builds and runs the project tree's context menus. contextMenu picks the rover menu for an item
 * holding a rover path and the project menu otherwise. Each menu blocks in exec until a choice is
 * made, and the choice goes to the shell's PPKFlow or RoverPlot. File dialogs come before imports
 * and exports. The CSV export first looks up the latest solution, then checks the target with
 * csvTargetRefusal. Job and import actions are disabled while one runs, matching PPKFlow's own
 * guards.
 */
#include "internal/ui/sidebar/project_menus.h"

#include <QMenu>
#include <QTreeWidget>

#include <array>

#include "internal/applog/with_error.h"
#include "internal/ppk/solution_file.h"
#include "internal/ui/app/shell.h"
#include "internal/ui/common/file_dialog.h"
#include "internal/ui/common/message_box.h"
#include "internal/ui/sidebar/sidebar.h"

namespace korvex::ui {
namespace {

// Serves both as the menu entry's text and in the file dialog call, so the two read the same.
constexpr const char* kRawImport = "TUKO raw data (.*)";

// Opens `menu` at `global`, or from the keyboard at the tree's top-left corner; the chosen
// action, or null.
QAction* execMenu(QMenu& menu, const Sidebar& sidebar, QPoint global, bool keyboard) {
  // The event position is ignored for the keyboard and the menu opens at the tree's corner.
  if (keyboard) global = sidebar.projectTree->mapToGlobal(QPoint(0, 0));
  return menu.exec(global);
}

}  // namespace

void ProjectMenus::contextMenu(QTreeWidgetItem* item, QPoint global, bool keyboard) {
  if (!shell_.state().ppkMode) return;
  // Date items, samples and empty space all give an empty rover and so get the project menu.
  const std::string rover = item != nullptr ? sidebar_.roverOf(item) : std::string();
  if (rover.empty()) {
    projectMenu(global, keyboard);
    return;
  }
  // The recording in progress gets no menu at all.
  if (rover == shell_.activeRecording()) return;
  sidebar_.projectTree->setCurrentItem(item);  // selects it for the plot as well
  roverMenu(rover, global, keyboard);
}

void ProjectMenus::roverMenu(const std::string& rover, QPoint global, bool keyboard) {
  // Job state is read once, when the menu is built.
  const bool job = shell_.ppk().jobRunning();
  QMenu menu(owner_);
  QAction* base = menu.addAction("Import Base File…");
  QAction* process = menu.addAction("Process PPK");
  QAction* raw = menu.addAction("Show Single-Point Positions");
  QAction* csv = menu.addAction("Export CSV…");
  // The single-point toggle stays enabled during a job because it only changes the plot.
  base->setEnabled(!job);
  process->setEnabled(!job);
  csv->setEnabled(!job);
  raw->setCheckable(true);
  raw->setChecked(!shell_.roverPlot().rawHidden(rover));
  QAction* chosen = execMenu(menu, sidebar_, global, keyboard);
  if (chosen == base) {
    importBase(rover);
  } else if (chosen == process) {
    shell_.ppk().process(rover, shell_.toolDirectory());
  } else if (chosen == raw) {
    shell_.roverPlot().toggleRaw(rover);
  } else if (chosen == csv) {
    exportCSV(rover);
  }
}

void ProjectMenus::projectMenu(QPoint global, bool keyboard) {
  QMenu menu(owner_);
  QMenu* import = menu.addMenu("Import…");
  QAction* raw = import->addAction(kRawImport);
  raw->setEnabled(!shell_.ppk().importRunning());
  if (execMenu(menu, sidebar_, global, keyboard) == raw) pickRoverImport();
}

void ProjectMenus::pickRoverImport() {
  // Checked again because this is also reached from "Import Rover…", outside the menu's disabled
  // entry.
  if (shell_.ppk().importRunning()) return;
  const std::array<FileFilter, 1> filters{{{kRawImport, "*.*"}}};
  const std::string path = fileDialogWithFilter(owner_, false, kRawImport, "*.*", filters);
  // A cancelled dialog gives an empty path and nothing is imported.
  if (!path.empty()) shell_.importRover(path);
}

void ProjectMenus::importBase(const std::string& rover) {
  const std::array<FileFilter, 1> filters{{{"Base files", "*.*"}}};
  const std::string path = fileDialogWithFilter(
      owner_, false, "Import Base observation or navigation file", "*.*", filters);
  if (!path.empty()) shell_.ppk().importBase(rover, path);
}

void ProjectMenus::exportCSV(const std::string& rover) {
  // A lookup failure is logged as an error, while an empty result means no solution yet and gets
  // an information box instead.
  auto solution = ppk::latestRoverSolution(rover);
  if (!solution) {
    shell_.state().eventLog.Record(applog::ModulePPK, applog::Level::Error,
                                   applog::WithError("Find PPK result for CSV export", solution.error()));
    return;
  }
  if (solution->empty()) {
    inform(owner_, "Export CSV", "Run Process PPK before exporting a solution.");
    return;
  }
  const std::array<FileFilter, 1> filters{{{"CSV (*.csv)", "*.csv"}}};
  const std::string target = fileDialogWithFilter(owner_, true, "Export PPK Solution", "*.csv", filters);
  if (target.empty()) return;
  // The target is checked after the dialog, so a file in use or a wrong extension is refused with
  // a warning and no job starts.
  if (auto refusal = csvTargetRefusal(target, shell_.filesInUse())) {
    warn(owner_, "Export CSV", *refusal);
    return;
  }
  shell_.ppk().exportCSV(*solution, target);
}

}  // namespace korvex::ui
