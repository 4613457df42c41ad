/*
 * Pure rules for the sidebar, computed from a SidebarContext: the rectangles of the tabs, content
 * and help line, the title, and the help sentence. The help cases are checked in priority order,
 * and the first match wins.
 */
#include "internal/ui/sidebar/sidebar_rules.h"

#include <cmath>

namespace korvex::ui {

SidebarLayout layoutSidebar(const graphics::Rect& sidebar, const SidebarContext& c) {
  SidebarLayout out;
  graphics::Rect area = sidebar;
  // Tabs show only while recording outside PPK mode. Their rectangle begins kSidebarTabHeight
  // above the pane, which Sidebar::layoutFor relies on.
  if (!c.ppkMode && c.recordingActive) {
    out.tabsShown = true;
    out.tabs = {sidebar.L, sidebar.T - kSidebarTabHeight, sidebar.R, sidebar.B};
  }
  // PPK mode always shows the tree; otherwise it shows only while recording with the Projects tab
  // chosen.
  out.projectTree = c.ppkMode || (c.recordingActive && c.projectsTab);
  // The help line takes the bottom fifth (whole units, as the controls are placed).
  const float height = std::floor(area.H());
  // For a height of 101.7: floor gives 101, help is floor(20.2) = 20, so the content takes 81
  // units and the help the last 20.
  const float help = std::floor(height / 5);
  out.content = {area.L, area.T, area.R, area.T + height - help};
  out.help = {area.L, area.T + height - help, area.R, area.T + height};
  return out;
}

std::string sidebarTitle(const SidebarContext& c) {
  if (c.ppkMode) return "Projects";
  if (!c.recordingActive) return "Live Position";
  // While recording outside PPK mode the title is empty, because the tabs name the views.
  return "";
}

std::string sidebarHelpText(const SidebarContext& c) {
  // The live panel is showing, so these messages follow the connection and recording state.
  if (!c.ppkMode && (!c.recordingActive || !c.projectsTab)) {
    if (c.opening) return "Opening data source…";
    if (!c.hasSession) return "Select TCP or Serial, then click Connect.";
    if (c.recordingActive) return "Open the Projects tab to see the active recording.";
    return "Click Record once data starts arriving.";
  }
  // The recording check comes first, ahead of mode, import and job messages.
  if (!c.selectedRover.empty() && c.selectedRover == c.activeRecording) {
    return "Recording in progress.";
  }
  // Reached only while recording with the Projects tab chosen outside PPK mode.
  if (!c.ppkMode) return "Switch to PPK mode to process saved files.";
  if (c.importRunning) return "Importing Rover…";
  if (c.jobRunning) return "Processing PPK. Please wait.";
  if (!c.selectedRover.empty()) {
    // Loading and solution messages apply only when the plot shows this rover; otherwise the
    // computed help is used, which stays empty until ready.
    if (c.selectedRover == c.roverShown) {
      if (c.roverLoading) return "Loading Rover and solution…";
      if (c.roverHasSolution) return "Solution ready. Right-click and choose Export CSV…";
    }
    return c.roverHelp;
  }
  // Nothing is selected while rovers exist, so the user is asked to pick one.
  if (c.nothingSelected && c.treeHasRovers) return "Select a Rover file to process.";
  if (c.roverParentSelected) return "Select a Rover file for this date.";
  return "Click Import Rover… or right-click the project tree to import.";
}

}  // namespace korvex::ui
