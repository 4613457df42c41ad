/*
 * Builds the sidebar's Qt widgets and routes their signals to std::function hooks set by the
 * owner, each called only when set. layoutFor places the widgets from layoutSidebar's rectangles,
 * shifted into the sidebar's own coordinates, and then sets the help text. The project tree stores
 * each rover's path under a user data role, and roverOf reads it back. setProjectTree rebuilds the
 * tree with signals blocked, then raises a single selection change.
 */
#include "internal/ui/sidebar/sidebar.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QTabBar>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "internal/graphics/fonts.h"
#include "internal/ui/common/widget_geometry.h"
#include "internal/ui/live/live_position.h"

namespace korvex::ui {
namespace {

// Plain text, so file names and messages are never read as rich text.
QLabel* boxedLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setFrameShape(QFrame::Box);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

// Date items never get this role set, so reading it gives an empty string.
constexpr int kRoverRole = Qt::UserRole;

// The project tree: context menus from the mouse (over an item or empty space) and from the
// keyboard (the menu key, Shift+F10) go to the sidebar's handler.
class projectTreeWidget : public QTreeWidget {
 public:
  explicit projectTreeWidget(Sidebar* owner) : QTreeWidget(owner), owner_(owner) {}

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override {
    // Without a handler the menu request does nothing.
    if (!owner_->treeContextMenu) return;
    const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
    // From the keyboard the current item is used, since the event position is not over a row.
    QTreeWidgetItem* item = keyboard ? currentItem() : itemAt(viewport()->mapFromGlobal(event->globalPos()));
    // Only the item's own row counts, not the blank part of the tree beside it.
    if (!keyboard && item != nullptr &&
        !visualItemRect(item).contains(viewport()->mapFromGlobal(event->globalPos()))) {
      item = nullptr;
    }
    owner_->treeContextMenu(item, event->globalPos(), keyboard);
    event->accept();
  }

 private:
  Sidebar* owner_;
};

}  // namespace

Sidebar::Sidebar(QWidget* parent) : QWidget(parent) {
  setObjectName("sidebar");
  tabs = new QTabBar(this);
  tabs->setObjectName("sidebarTabs");
  tabs->addTab("Live Position");
  tabs->addTab("Projects");
  // Hidden until layoutFor decides the tabs are shown.
  tabs->hide();
  QObject::connect(tabs, &QTabBar::currentChanged, this, [this](int) {
    if (tabChanged) tabChanged();
  });
  livePosition = boxedLabel("livePosition", this);
  projectTree = new projectTreeWidget(this);
  projectTree->setObjectName("projectTree");
  projectTree->header()->hide();
  projectTree->hide();
  QObject::connect(projectTree, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (treeSelectionChanged) treeSelectionChanged();
  });
  QObject::connect(projectTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
    if (treeClicked) treeClicked(item);
  });
  help = boxedLabel("sidebarHelp", this);
  // Starts with the waiting text, so the panel is not blank before the first position.
  setLivePosition(kWaitingForFix);
}

void Sidebar::layoutFor(const graphics::Rect& pane, double scale, const SidebarContext& ctx) {
  const SidebarLayout l = layoutSidebar(pane, ctx);
  // The widget begins a tab height above the pane, so the tab bar sits above the content area.
  const float top = pane.T - kSidebarTabHeight;
  placeWidget(this, {pane.L, top, pane.W(), pane.B - top}, scale);
  const QFont font = graphics::UIFont(13 * scale, this);
  auto local = [&](const graphics::Rect& r) {
    // Converts to coordinates relative to the widget's top: a rectangle starting at pane.T lands
    // at y = kSidebarTabHeight.
    return UnitRect{r.L - pane.L, r.T - top, r.W(), r.H()};
  };
  tabs->setVisible(l.tabsShown);
  // The tabs run from l.tabs.T, which equals top, down to pane.T, so locally they start at 0 and
  // are kSidebarTabHeight tall.
  if (l.tabsShown) placeWidget(tabs, local({l.tabs.L, l.tabs.T, l.tabs.R, pane.T}), scale, font);
  livePosition->setVisible(!l.projectTree);
  projectTree->setVisible(l.projectTree);
  // Only one of the tree and the live panel takes the content rectangle; the other is hidden
  // above.
  placeWidget(l.projectTree ? static_cast<QWidget*>(projectTree) : livePosition, local(l.content),
              scale, font);
  placeWidget(help, local(l.help), scale, font);
  // The help is recomputed on every layout; setHelp skips an unchanged text.
  setHelp(sidebarHelpText(ctx));
}

bool Sidebar::projectsTab() const { return tabs->currentIndex() == 1; }

void Sidebar::setLivePosition(const std::string& text) {
  // An unchanged text returns early, so repeated ticks do not reset the label.
  if (text == livePositionText_) return;
  livePositionText_ = text;
  // The panel's text uses Windows line ends; a label breaks lines at line feeds.
  QString shown = QString::fromStdString(text);
  shown.remove(QLatin1Char('\r'));
  livePosition->setText(shown);
  livePosition->setAccessibleName(QString::fromStdString(text));
}

void Sidebar::setHelp(const std::string& text) {
  if (text == helpText_) return;
  helpText_ = text;
  help->setText(QString::fromStdString(text));
}

void Sidebar::setProjectTree(const std::vector<ProjectTreeDay>& days) {
  // Read before clear, which deletes every item and the selection with it.
  const std::string selected = selectedRover();
  QTreeWidgetItem* reselect = nullptr;
  {
    // Blocking signals keeps clear and the reselection from raising intermediate selection
    // changes; one notification follows the block.
    const QSignalBlocker quiet(projectTree);
    projectTree->clear();
    for (const ProjectTreeDay& day : days) {
      auto* date = new QTreeWidgetItem(projectTree, {QString::fromStdString(day.date)});
      for (std::size_t i = 0; i < day.labels.size(); ++i) {
        auto* file = new QTreeWidgetItem(date, {QString::fromStdString(day.labels[i])});
        // Indexes rovers with the label's index, so both vectors must be the same length.
        file->setData(0, kRoverRole, QString::fromStdString(day.rovers[i]));
        // An empty selection never matches, so samples are not reselected; if a path appears
        // twice, the last item wins.
        if (!selected.empty() && day.rovers[i] == selected) reselect = file;
      }
      date->setExpanded(true);
    }
    if (reselect != nullptr) projectTree->setCurrentItem(reselect);
  }
  // Sent even when nothing was reselected, so the owner sees a cleared selection.
  if (treeSelectionChanged) treeSelectionChanged();
}

std::string Sidebar::roverOf(const QTreeWidgetItem* item) const {
  if (item == nullptr) {
    // The current item can stay set after the selection is cleared, so an empty selection counts
    // as none.
    if (projectTree->selectedItems().isEmpty()) return {};
    item = projectTree->currentItem();
  }
  if (item == nullptr) return {};
  return item->data(0, kRoverRole).toString().toStdString();
}

bool Sidebar::roverParentSelected(const std::string& activeRecording) const {
  const QTreeWidgetItem* item = projectTree->currentItem();
  // Only a selected top-level date item qualifies.
  if (item == nullptr || item->parent() != nullptr || projectTree->selectedItems().isEmpty()) return false;
  for (int i = 0; i < item->childCount(); ++i) {
    const std::string rover = roverOf(item->child(i));
    // A date whose only rover is the recording, or whose entries are all samples, gives false.
    if (!rover.empty() && rover != activeRecording) return true;
  }
  return false;
}

bool Sidebar::hasSelection() const { return !projectTree->selectedItems().isEmpty(); }

}  // namespace korvex::ui
