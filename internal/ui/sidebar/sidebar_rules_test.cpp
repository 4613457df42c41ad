/*
 * Checks the sidebar rules without widgets: a table pairs each SidebarContext with the help line
 * and pane title it must produce, and a layout test places the tabs, content and help for one
 * fixed pane. The table also pins the order in which the help rules win, so a reordering inside
 * sidebarHelpText fails here.
 */
#include "internal/ui/sidebar/sidebar_rules.h"

#include <gtest/gtest.h>

namespace korvex::ui {
namespace {

// Each row leaves unnamed fields at their defaults, so nothingSelected stays true and every string
// stays empty unless set. An empty expected title marks the rows where the tabs take the title's
// place.
TEST(Sidebar, HelpLineForEachState) {
  struct Case {
    SidebarContext c;
    const char* help;
    const char* title;
  };
  // Precedence shown by the rows: an import outranks a running job, a selected rover that is the
  // active recording outranks the job, a matching rover plot that is loading outranks its
  // solution, and a plot of another file falls back to the background roverHelp.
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
      // The project tree in PPK mode: running work first, then the selected rover.
      {{.ppkMode = true, .importRunning = true, .jobRunning = true, .selectedRover = "a.log"},
       "Importing Rover…", "Projects"},
      {{.ppkMode = true, .jobRunning = true, .selectedRover = "a.log"},
       "Processing PPK. Please wait.", "Projects"},
      {{.ppkMode = true, .jobRunning = true, .selectedRover = "a.log", .activeRecording = "a.log"},
       "Recording in progress.", "Projects"},
      {{.recordingActive = true, .projectsTab = true, .selectedRover = "a.log",
        .activeRecording = "a.log"},
       "Recording in progress.", ""},
      {{.ppkMode = true, .selectedRover = "a.log", .roverShown = "a.log", .roverLoading = true,
        .roverHasSolution = true, .roverHelp = "help"},
       "Loading Rover and solution…", "Projects"},
      {{.ppkMode = true, .selectedRover = "a.log", .roverShown = "a.log", .roverHasSolution = true,
        .roverHelp = "help"},
       "Solution ready. Right-click and choose Export CSV…", "Projects"},
      {{.ppkMode = true, .selectedRover = "a.log", .roverShown = "b.log", .roverHasSolution = true,
        .roverHelp = "help"},
       "help", "Projects"},
      {{.ppkMode = true, .treeHasRovers = true}, "Select a Rover file to process.", "Projects"},
      {{.ppkMode = true, .treeHasRovers = true, .nothingSelected = false,
        .roverParentSelected = true},
       "Select a Rover file for this date.", "Projects"},
      {{.ppkMode = true, .treeHasRovers = true, .nothingSelected = false},
       "Click Import Rover… or right-click the project tree to import.", "Projects"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sidebarHelpText(c.c), c.help);
    // The help text is streamed so that a failing title names its row.
    EXPECT_EQ(sidebarTitle(c.c), c.title) << c.help;
  }
}

TEST(Sidebar, TabsOnlyWhileRecordingOutsidePPKAndTheHelpTakesTheBottomFifth) {
  // The height is 380 - 74 = 306 and a fifth is 61.2; the test expects the help line to start 61
  // units above the bottom, at 319.
  const graphics::Rect pane{10, 74, 200, 380};  // 306 high
  SidebarLayout l = layoutSidebar(pane, {});
  EXPECT_FALSE(l.tabsShown);
  EXPECT_FALSE(l.projectTree);
  EXPECT_EQ(l.content, (graphics::Rect{10, 74, 200, 74 + 306 - 61}));
  EXPECT_EQ(l.help, (graphics::Rect{10, 74 + 306 - 61, 200, 380}));

  l = layoutSidebar(pane, {.recordingActive = true});
  EXPECT_TRUE(l.tabsShown);
  // The tab control starts kSidebarTabHeight above the pane, 74 - 24 = 50, and reaches the pane's
  // bottom.
  EXPECT_EQ(l.tabs, (graphics::Rect{10, 50, 200, 380}));
  EXPECT_FALSE(l.projectTree);
  EXPECT_TRUE(layoutSidebar(pane, {.recordingActive = true, .projectsTab = true}).projectTree);

  // In PPK mode a recording brings no tabs, and the project tree is shown.
  l = layoutSidebar(pane, {.ppkMode = true, .recordingActive = true});
  EXPECT_FALSE(l.tabsShown);
  EXPECT_TRUE(l.projectTree);
}

}  // namespace
}  // namespace korvex::ui
