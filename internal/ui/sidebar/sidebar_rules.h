// The sidebar left of the plan view, without any widget: which of the live position panel and the
// project tree it shows, whether the "Live Position" / "Projects" tabs are shown, where the
// content and the help line go, the pane title above it, and the help line's text.
#pragma once

#include <string>

#include "internal/graphics/geometry.h"

namespace korvex::ui {

// What decides the sidebar's look.
struct SidebarContext {
  bool ppkMode = false;
  bool recordingActive = false;  // a device recording runs
  bool projectsTab = false;      // the "Projects" tab is selected
  bool opening = false;          // a connection or a file is being opened
  bool hasSession = false;       // a live session is open

  // The project tree and the PPK work.
  bool importRunning = false;   // a raw import runs
  bool jobRunning = false;      // a PPK job runs
  bool treeHasRovers = false;   // the tree lists rover files
  bool nothingSelected = true;  // no tree item is selected
  std::string selectedRover{};  // the selected item's rover file; empty for other items
  bool roverParentSelected = false;  // a date item holding a rover other than the recording
  std::string activeRecording{};  // the device file being recorded
  std::string roverShown{};     // the rover plot's file
  bool roverLoading = false;    // the rover plot is loading
  bool roverHasSolution = false;
  std::string roverHelp{};      // roverHelpText of the selected rover, computed in the background
  friend bool operator==(const SidebarContext&, const SidebarContext&) = default;
};

struct SidebarLayout {
  bool tabsShown = false;
  graphics::Rect tabs;  // the tab control, from 24 units above the sidebar to its bottom
  bool projectTree = false;  // the project tree is shown, else the live position panel
  graphics::Rect content;    // the shown control: the content area's top four fifths
  graphics::Rect help;       // the help line: the bottom fifth
};

// Tab bar height above the sidebar, in layout units.
inline constexpr float kSidebarTabHeight = 24;

// The sidebar's controls inside `sidebar` (layout units).
SidebarLayout layoutSidebar(const graphics::Rect& sidebar, const SidebarContext& c);

// The pane title drawn above the sidebar: "Projects" in PPK mode, "Live Position" without a
// recording, none while the tabs take its place.
std::string sidebarTitle(const SidebarContext& c);

// The help line: the next step for the user.
std::string sidebarHelpText(const SidebarContext& c);

}  // namespace korvex::ui
