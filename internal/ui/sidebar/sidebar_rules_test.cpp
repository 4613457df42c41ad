#include "internal/ui/sidebar/sidebar_rules.h"

#include <gtest/gtest.h>

namespace korvex::ui {
namespace {

TEST(Sidebar, HelpLineForEachState) {
  struct Case {
    SidebarContext c;
    const char* help;
    const char* title;
  };
  const Case cases[] = {
      {{}, "Select TCP or Serial, then click Connect.", "Live Position"},
      {{.opening = true}, "Opening data source…", "Live Position"},
      {{.hasSession = true}, "Click Record once data starts arriving.", "Live Position"},
      {{.recordingActive = true, .hasSession = true},
       "Open the Projects tab to see the active recording.", ""},
      {{.recordingActive = true, .projectsTab = true, .hasSession = true},
       "Switch to PPK mode to process saved files.", ""},
      // The "Projects" tab without a recording is not shown, so the live help stays.
      {{.projectsTab = true, .hasSession = true}, "Click Record once data starts arriving.",
       "Live Position"},
      {{.ppkMode = true}, "Click Import Rover… or right-click the project tree to import.",
       "Projects"},
      {{.ppkMode = true, .recordingActive = true, .hasSession = true},
       "Click Import Rover… or right-click the project tree to import.", "Projects"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sidebarHelpText(c.c), c.help);
    EXPECT_EQ(sidebarTitle(c.c), c.title) << c.help;
  }
}

TEST(Sidebar, TabsOnlyWhileRecordingOutsidePPKAndTheHelpTakesTheBottomFifth) {
  const graphics::Rect pane{10, 74, 200, 380};  // 306 high
  SidebarLayout l = layoutSidebar(pane, {});
  EXPECT_FALSE(l.tabsShown);
  EXPECT_FALSE(l.projectTree);
  EXPECT_EQ(l.content, (graphics::Rect{10, 74, 200, 74 + 306 - 61}));
  EXPECT_EQ(l.help, (graphics::Rect{10, 74 + 306 - 61, 200, 380}));

  l = layoutSidebar(pane, {.recordingActive = true});
  EXPECT_TRUE(l.tabsShown);
  EXPECT_EQ(l.tabs, (graphics::Rect{10, 50, 200, 380}));
  EXPECT_FALSE(l.projectTree);
  EXPECT_TRUE(layoutSidebar(pane, {.recordingActive = true, .projectsTab = true}).projectTree);

  l = layoutSidebar(pane, {.ppkMode = true, .recordingActive = true});
  EXPECT_FALSE(l.tabsShown);
  EXPECT_TRUE(l.projectTree);
}

}  // namespace
}  // namespace korvex::ui
