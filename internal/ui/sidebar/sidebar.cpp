#include "internal/ui/sidebar/sidebar.h"

#include <QHeaderView>
#include <QLabel>
#include <QTabBar>
#include <QTreeWidget>

#include "internal/graphics/fonts.h"
#include "internal/ui/common/widget_geometry.h"
#include "internal/ui/live/live_position.h"

namespace korvex::ui {
namespace {

QLabel* boxedLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setFrameShape(QFrame::Box);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

}  // namespace

Sidebar::Sidebar(QWidget* parent) : QWidget(parent) {
  setObjectName("sidebar");
  tabs = new QTabBar(this);
  tabs->setObjectName("sidebarTabs");
  tabs->addTab("Live Position");
  tabs->addTab("Projects");
  tabs->hide();
  QObject::connect(tabs, &QTabBar::currentChanged, this, [this](int) {
    if (tabChanged) tabChanged();
  });
  livePosition = boxedLabel("livePosition", this);
  projectTree = new QTreeWidget(this);
  projectTree->setObjectName("projectTree");
  projectTree->header()->hide();
  projectTree->hide();
  help = boxedLabel("sidebarHelp", this);
  setLivePosition(kWaitingForFix);
}

void Sidebar::layoutFor(const graphics::Rect& pane, double scale, const SidebarContext& ctx) {
  const SidebarLayout l = layoutSidebar(pane, ctx);
  const float top = pane.T - kSidebarTabHeight;
  placeWidget(this, {pane.L, top, pane.W(), pane.B - top}, scale);
  const QFont font = graphics::UIFont(13 * scale, this);
  auto local = [&](const graphics::Rect& r) {
    return UnitRect{r.L - pane.L, r.T - top, r.W(), r.H()};
  };
  tabs->setVisible(l.tabsShown);
  if (l.tabsShown) placeWidget(tabs, local({l.tabs.L, l.tabs.T, l.tabs.R, pane.T}), scale, font);
  livePosition->setVisible(!l.projectTree);
  projectTree->setVisible(l.projectTree);
  placeWidget(l.projectTree ? static_cast<QWidget*>(projectTree) : livePosition, local(l.content),
              scale, font);
  placeWidget(help, local(l.help), scale, font);
  setHelp(sidebarHelpText(ctx));
}

bool Sidebar::projectsTab() const { return tabs->currentIndex() == 1; }

void Sidebar::setLivePosition(const std::string& text) {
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

}  // namespace korvex::ui
