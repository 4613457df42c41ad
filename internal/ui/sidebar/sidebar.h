// The sidebar left of the plan view: the live position panel or the project tree (one item per
// project date, one child per rover file holding its path), the "Live Position" / "Projects" tabs
// while a recording runs, and the help line under them.
#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>
#include <string>

#include <vector>

#include "internal/graphics/geometry.h"
#include "internal/ui/sidebar/ppk_flow.h"
#include "internal/ui/sidebar/sidebar_rules.h"

class QLabel;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvex::ui {

class Sidebar : public QWidget {
 public:
  explicit Sidebar(QWidget* parent);

  // Places the sidebar's controls for the sidebar pane `pane` (layout units) in `ctx`.
  void layoutFor(const graphics::Rect& pane, double scale, const SidebarContext& ctx);
  // The "Projects" tab is selected.
  bool projectsTab() const;
  // Called when the user picks another tab.
  std::function<void()> tabChanged;

  void setLivePosition(const std::string& text);
  void setHelp(const std::string& text);

  // Rebuilds the project tree, keeping the selected rover selected.
  void setProjectTree(const std::vector<ProjectTreeDay>& days);
  // The rover file of `item` (the selected one when null); empty for date items and samples.
  std::string roverOf(const QTreeWidgetItem* item) const;
  std::string selectedRover() const { return roverOf(nullptr); }
  // The selected item is a date holding a rover other than `activeRecording`.
  bool roverParentSelected(const std::string& activeRecording) const;
  bool hasSelection() const;
  // The tree's selection changed.
  std::function<void()> treeSelectionChanged;
  // A left click on an item.
  std::function<void(QTreeWidgetItem*)> treeClicked;
  // A context menu was asked for at `global` (screen coordinates) over `item` (null for empty
  // space), or from the keyboard (`keyboard`; then `item` is the selected one).
  std::function<void(QTreeWidgetItem* item, QPoint global, bool keyboard)> treeContextMenu;

  QTabBar* tabs = nullptr;
  QLabel* livePosition = nullptr;
  QTreeWidget* projectTree = nullptr;
  QLabel* help = nullptr;

 private:
  std::string livePositionText_, helpText_;
};

}  // namespace korvex::ui
