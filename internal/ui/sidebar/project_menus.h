// The project tree's context menus in PPK mode: the rover menu (import a base file, process,
// show or hide the single-point positions, export the solution as CSV) and the project menu
// (import a raw file), opened with the mouse or the keyboard, and the file dialogs behind them.
// What each choice does is the shell's (PPKFlow, RoverPlot).
#pragma once

#include <QPoint>

#include <string>

class QMenu;
class QTreeWidgetItem;
class QWidget;

namespace korvex::ui {

class Shell;
class Sidebar;

class ProjectMenus {
 public:
  ProjectMenus(QWidget* owner, Shell& shell, Sidebar& sidebar)
      : owner_(owner), shell_(shell), sidebar_(sidebar) {}

  // A context menu asked for over `item` (null: empty space) at `global`, or from the keyboard.
  // Nothing outside PPK mode and for the file being recorded.
  void contextMenu(QTreeWidgetItem* item, QPoint global, bool keyboard);
  // "Import Rover…" and the project menu's import: an open dialog, then the import.
  void pickRoverImport();

 private:
  void roverMenu(const std::string& rover, QPoint global, bool keyboard);
  void projectMenu(QPoint global, bool keyboard);
  void importBase(const std::string& rover);
  void exportCSV(const std::string& rover);

  QWidget* owner_;
  Shell& shell_;
  Sidebar& sidebar_;
};

}  // namespace korvex::ui
