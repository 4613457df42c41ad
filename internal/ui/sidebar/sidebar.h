// The sidebar left of the plan view: the live position panel or the project tree, the
// "Live Position" / "Projects" tabs while a recording runs, and the help line under them. The
// project tree is filled by the project store; until then it stays empty.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "internal/graphics/geometry.h"
#include "internal/ui/sidebar/sidebar_rules.h"

class QLabel;
class QTabBar;
class QTreeWidget;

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

  QTabBar* tabs = nullptr;
  QLabel* livePosition = nullptr;
  QTreeWidget* projectTree = nullptr;
  QLabel* help = nullptr;

 private:
  std::string livePositionText_, helpText_;
};

}  // namespace korvex::ui
