// The main window's PPK area: the project tree's events and menus, and the rover summary box
// over the plan view.
#include <QPlainTextEdit>
#include <QTreeWidgetItem>

#include "internal/graphics/fonts.h"
#include "internal/ui/app/main_layout.h"
#include "internal/ui/app/main_window.h"
#include "internal/ui/common/widget_geometry.h"
#include "internal/ui/sidebar/project_menus.h"
#include "internal/ui/sidebar/sidebar.h"

namespace korvex::ui {

// Creates the project menus and wires three sidebar callbacks, each of which runs its shell call
// through command.
void MainWindow::connectProjectTree() {
  projectMenus_ = std::make_unique<ProjectMenus>(this, shell_, *sidebar_);
  sidebar_->treeSelectionChanged = [this] {
    command([this] {
      // Passes the selected rover, whether a date holding a rover other than the active recording
      // is selected, and whether anything is selected at all.
      shell_.selectTreeItem(sidebar_->selectedRover(),
                            sidebar_->roverParentSelected(shell_.activeRecording()),
                            sidebar_->hasSelection());
    });
  };
  sidebar_->treeClicked = [this](QTreeWidgetItem* item) {
    const std::string rover = sidebar_->roverOf(item);
    // A click focuses the rover plot only in PPK mode and only on an item that belongs to a rover.
    if (!shell_.state().ppkMode || rover.empty()) return;
    command([&] { shell_.roverPlot().focus(rover, shell_.activeRecording()); });
  };
  sidebar_->treeContextMenu = [this](QTreeWidgetItem* item, QPoint global, bool keyboard) {
    command([&] { projectMenus_->contextMenu(item, global, keyboard); });
  };
}

// Shows the rover summary box while the plot has summary text, and hides it when the text is
// empty.
void MainWindow::syncRoverSummary() {
  const std::string text = shell_.roverPlot().summaryText();
  if (text.empty()) {
    roverSummary_->hide();
    return;
  }
  QString shown = QString::fromStdString(text);
  // Carriage returns are removed so CRLF text shows like LF, and the text is set again only when
  // it changed.
  shown.remove(QLatin1Char('\r'));
  if (roverSummary_->toPlainText() != shown) roverSummary_->setPlainText(shown);
  const graphics::Rect trace = mainPanes(width_, height_, true).trace;
  // The box is 462 by 150, placed 8 below the trace pane's top and 8 left of its right edge (R −
  // 470 + 462 = R − 8), then scaled by scale_.
  placeWidget(roverSummary_, {trace.R - 470, trace.T + 8, 462, 150}, scale_,
              graphics::UIFont(12 * scale_, client_));
  roverSummary_->show();
  // raise keeps the box above the plot widgets.
  roverSummary_->raise();
}

}  // namespace korvex::ui
