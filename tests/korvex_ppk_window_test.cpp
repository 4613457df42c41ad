// PPK mode as a user meets it, rendered offscreen: a rover and its base imported through the
// project tree's menus and file dialogs, solved with Debian's RTKLIB tools while the status bar
// follows the solver, the rover plot and its summary checked against the solution file, and the
// solution exported as CSV.
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "internal/config/config_file.h"
#include "internal/ui/app/main_window.h"
#include "internal/ui/common/file_dialog.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"
#include "tests/window_harness.h"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using korvex::testing::pumpUntil;
namespace fs = std::filesystem;

// Chooses the entry `path` (through submenus) of the next menu that pops up, after `inspect` has
// looked at the first menu; an empty path closes the menu with Escape.
void answerMenu(std::vector<QString> path, std::function<void(QMenu&)> inspect = {}) {
  auto* timer = new QTimer;
  auto step = std::make_shared<std::size_t>(0);
  QObject::connect(timer, &QTimer::timeout, [=] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || !menu->isVisible()) return;
    if (*step == 0 && inspect) inspect(*menu);
    if (path.empty()) {
      timer->deleteLater();
      timer->stop();
      QTest::keyClick(menu, Qt::Key_Escape);
      return;
    }
    QAction* chosen = nullptr;
    for (QAction* a : menu->actions()) {
      if (a->text() == path[*step]) chosen = a;
    }
    if (chosen == nullptr) return;  // the submenu is not up yet
    menu->setActiveAction(chosen);
    if (++*step == path.size()) {
      timer->stop();
      timer->deleteLater();
      QTest::keyClick(menu, Qt::Key_Return);
    } else {
      QTest::keyClick(menu, Qt::Key_Right);
    }
  });
  timer->start(20);
}

// Quality counts of a solution file's records, read on their own: Q is the sixth field.
struct QCounts {
  int fixed = 0, floating = 0, other = 0;
};
QCounts countQ(const std::string& path) {
  QCounts c;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '%') continue;
    std::istringstream fields(line);
    std::string date, time, lat, lon, h;
    int q = 0;
    fields >> date >> time >> lat >> lon >> h >> q;
    (q == 1 ? c.fixed : q == 2 ? c.floating : c.other)++;
  }
  return c;
}

class PPKWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { korvex::testing::application(); }
  void TearDown() override {
    if (window_) {
      window_->close();
      window_->finish();
    }
  }

  ui::MainWindow& open() {
    auto saved = config::loadAppConfig({dir_ + "/korvex.ini", ""});
    EXPECT_TRUE(saved) << saved.error().Text();
    saved->AutoPPKCore = false;
    window_ = std::make_unique<ui::MainWindow>(ui::Options{}, *saved, dir_ + "/korvex.ini",
                                               dir_ + "/projects");
    window_->start();
    return *window_;
  }
  template <typename W>
  W* child(const char* name) {
    W* w = window_->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  std::string logText() { return child<QPlainTextEdit>("log")->toPlainText().toStdString(); }
  bool logged(const std::string& text, std::chrono::milliseconds limit = 20s) {
    return pumpUntil([&] { return logText().find(text) != std::string::npos; }, limit);
  }
  QTreeWidget* tree() { return child<QTreeWidget>("projectTree"); }
  QTreeWidgetItem* item(const QString& label) {
    auto found = tree()->findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
  }
  // A right click over `it`, or over the tree's empty space.
  void rightClick(QTreeWidgetItem* it) {
    QWidget* viewport = tree()->viewport();
    const QPoint local = it != nullptr ? tree()->visualItemRect(it).center()
                                       : QPoint(8, viewport->height() - 8);
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, viewport->mapToGlobal(local));
    QApplication::sendEvent(viewport, &event);
  }
  // Picks `path` in the menu of a right click over `it`.
  void menu(QTreeWidgetItem* it, std::vector<QString> path) {
    answerMenu(std::move(path));
    rightClick(it);
  }

  // Opens the window in PPK mode and imports the static rover with its base observations and
  // navigation through the menus; the rover's tree item.
  QTreeWidgetItem* openWithRoverAndBase() {
    const fs::path outside = tmp_.path() / "outside";
    fs::create_directories(outside);
    fs::copy_file(data_ + "/rover.obs", outside / "rover_240624.obs");
    open();
    auto* mode = child<QComboBox>("workMode");
    mode->setCurrentIndex(2);
    Q_EMIT mode->activated(2);
    EXPECT_TRUE(pumpUntil([&] { return tree()->isVisible(); }));

    // The project menu over empty space imports the rover.
    answer_ = (outside / "rover_240624.obs").string();
    menu(nullptr, {"Import…", "TUKO raw data (.*)"});
    EXPECT_TRUE(logged("Imported Rover: 240624/raw/rover_240624.obs")) << logText();
    EXPECT_TRUE(pumpUntil([&] { return item("rover_240624.obs") != nullptr; }));
    QTreeWidgetItem* rover = item("rover_240624.obs");
    if (rover == nullptr) return nullptr;

    // The rover menu imports the base observations and navigation.
    for (const char* base : {"base.obs", "base.nav"}) {
      answer_ = data_ + "/" + base;
      menu(rover, {"Import Base File…"});
      EXPECT_TRUE(pumpUntil([&] { return !window_->shell().ppk().jobRunning(); }));
    }
    EXPECT_TRUE(logged("Imported base-observation: base.obs")) << logText();
    EXPECT_TRUE(logged("Imported base-navigation: base.nav")) << logText();
    EXPECT_EQ(tree()->currentItem(), rover);
    return rover;
  }

  korvex::testing::TempDir tmp_;
  std::string dir_ = tmp_.path().string();
  std::string data_ = korvex::testing::TestData("rinex/matrtklib_static");
  std::unique_ptr<ui::MainWindow> window_;
  // The file dialogs' answer, and their titles in order.
  std::string answer_;
  std::vector<std::string> titles_;
  ui::ScopedFileDialogAnswer dialogs_{[this](const ui::FileDialogRequest& r) {
    titles_.push_back(r.title);
    return answer_;
  }};
};

TEST_F(PPKWindowTest, ImportSolveAndExportThroughTheTreeMenus) {
  QTreeWidgetItem* rover = openWithRoverAndBase();
  ASSERT_NE(rover, nullptr);

  // From the keyboard the menu opens at the tree's top-left corner, for the selected rover; while
  // the solve runs only the raw layer's entry stays active.
  QPoint at;
  answerMenu({}, [&](QMenu& m) { at = m.pos(); });
  QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), tree()->mapToGlobal(QPoint(0, 0)));
  QApplication::sendEvent(tree(), &key);
  EXPECT_EQ(at, tree()->mapToGlobal(QPoint(0, 0)));

  // Process: the status bar follows the solver to 100 %.
  menu(rover, {"Process PPK"});
  std::vector<bool> enabled;
  answerMenu({}, [&](QMenu& m) {
    for (QAction* a : m.actions()) enabled.push_back(a->isEnabled());
  });
  rightClick(rover);
  EXPECT_EQ(enabled, (std::vector<bool>{false, false, true, false}));
  std::vector<int> percents;
  QWidget* bar = child<QWidget>("statusProgress");
  auto sample = [&] {
    if (bar->isVisible()) {
      const int p = bar->accessibleName().chopped(1).toInt();
      if (percents.empty() || percents.back() != p) percents.push_back(p);
    }
  };
  ASSERT_TRUE(pumpUntil(
      [&] {
        sample();
        return logText().find("| Saved 240624/solutions/") != std::string::npos &&
               !window_->shell().ppk().jobRunning();
      },
      120s))
      << logText();
  // The finished task shows full once, on the next tick.
  pumpUntil([&] {
    sample();
    return !percents.empty() && percents.back() == 100;
  }, 2s);
  ASSERT_FALSE(percents.empty());
  EXPECT_LE(percents.front(), 10);
  EXPECT_EQ(percents.back(), 100);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_GE(percents.size(), 3u) << "the bar moved with the solver's progress lines";

  // The rover plot shows the new solution; its counts are those of the file's Q column.
  const ui::RoverPlot& plot = window_->shell().roverPlot();
  ASSERT_TRUE(pumpUntil([&] { return plot.hasSolution() && !plot.loading(); }));
  const QCounts q = countQ(plot.summary().solutionFile);
  const ui::RoverLayerSummary& solved = plot.summary().solved;
  EXPECT_GT(q.fixed, 0);
  EXPECT_EQ(solved.fixed, q.fixed);
  EXPECT_EQ(solved.floating, q.floating);
  EXPECT_EQ(solved.count - solved.fixed - solved.floating, q.other);
  EXPECT_EQ(window_->shell().state().plots.points.size(),
            static_cast<std::size_t>(q.fixed + q.floating + q.other));

  // A click on the static rover's cluster in the middle of the plan view opens its summary.
  window_->repaint();
  QApplication::processEvents();
  const graphics::Rect trace = window_->shell().state().plots.trace;
  const double scale = window_->scale();
  const QPoint centre(static_cast<int>((trace.L + trace.R) / 2 * scale),
                      static_cast<int>((trace.T + trace.B) / 2 * scale));
  QWidget* client = window_->centralWidget();
  QTest::mouseClick(client, Qt::LeftButton, {}, centre);
  auto* summary = child<QPlainTextEdit>("roverSummary");
  ASSERT_TRUE(pumpUntil([&] { return summary->isVisible(); }, 2s));
  EXPECT_NE(summary->toPlainText().toStdString().find(
                fmt::format("FIX {} | FLOAT {} | Other {}", q.fixed, q.floating, q.other)),
            std::string::npos)
      << summary->toPlainText().toStdString();
  // A screenshot run (under a real display) stops here: the export's refusal below would wait
  // for a real message box.
  if (const char* shot = ::getenv("KORVEX_PPK_SCREENSHOT")) {
    window_->grab().save(shot);
    return;
  }

  // Export: a .txt name is refused, a .csv name gets every record.
  answer_ = (tmp_.path() / "out.txt").string();
  menu(rover, {"Export CSV…"});
  EXPECT_FALSE(fs::exists(tmp_.path() / "out.txt"));
  answer_ = (tmp_.path() / "out.csv").string();
  menu(rover, {"Export CSV…"});
  const std::string exported =
      fmt::format("Exported {} PPK points: out.csv", q.fixed + q.floating + q.other);
  ASSERT_TRUE(logged(exported)) << logText();
  EXPECT_EQ(titles_, (std::vector<std::string>{"TUKO raw data (.*)",
                                               "Import Base observation or navigation file",
                                               "Import Base observation or navigation file",
                                               "Export PPK Solution", "Export PPK Solution"}));
  EXPECT_EQ(child<QLabel>("sidebarHelp")->text().toStdString(),
            "Solution ready. Right-click and choose Export CSV…");
}

// Closing the window while the solver runs kills it and waits: no solver process and no
// temporary folder stay behind.
TEST_F(PPKWindowTest, ClosingDuringTheSolveEndsTheSolverAndLeavesNoStagingFolder) {
  QTreeWidgetItem* rover = openWithRoverAndBase();
  ASSERT_NE(rover, nullptr);
  menu(rover, {"Process PPK"});
  ASSERT_TRUE(logged("Running RTKLIB Combined PPK")) << logText();
  window_->close();
  window_->finish();
  window_.reset();

  std::vector<std::string> leftovers;
  for (const auto& e : fs::recursive_directory_iterator(dir_ + "/projects")) {
    if (e.path().filename().string().starts_with(".")) leftovers.push_back(e.path().string());
  }
  EXPECT_TRUE(leftovers.empty()) << leftovers.front();
  EXPECT_FALSE(fs::exists(dir_ + "/projects/240624/solutions/rov_rover_240624.pos"));
  // Every child this test process started has been waited for.
  std::string children;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "children");
    std::string more;
    std::getline(in, more);
    children += more;
  }
  EXPECT_EQ(children, "");
}

}  // namespace
}  // namespace korvex
