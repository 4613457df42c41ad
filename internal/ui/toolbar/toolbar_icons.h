// The toolbar's owner-drawn icons as plain shapes, without any toolkit: for each button and the
// status icon, the vector icon in icon units around the button's centre (y down), its colour and
// its backdrop for the button's state. icon_painter draws them at four times the size and scales
// the picture down.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "internal/graphics/geometry.h"

namespace korvex::ui {

enum class ToolbarIcon {
  ConnectionSettings,
  Connect,
  FitAll,
  Demo,
  Settings,
  Correction,
  Record,
  Messages,
  Play,
  Restart,
  Status,  // the status bar's connection icon
};

// The state an icon is drawn in.
struct IconState {
  bool enabled = true;
  bool hovered = false;
  bool pressed = false;
  bool connected = false;   // Connect and Status: the session is up
  bool connecting = false;  // Connect: a connection is being opened
  bool recording = false;   // Record
  bool playing = false;     // Play: a replay runs, neither paused nor finished
};

struct IconPoint {
  double x = 0, y = 0;
};

// One shape of an icon, in icon units.
struct IconShape {
  enum class Kind {
    Line,     // a, b; round ends (a dot of radius 0.25 at each end)
    Disc,     // centre a, radius r, filled in the icon colour
    Knob,     // centre a, radius r, filled with the button face, outlined in the icon colour
    Polygon,  // points, filled in the icon colour
    Frame,    // the rectangle a-b outlined
    Block,    // the rectangle a-b filled, corners rounded by an ellipse of r x r
  };
  Kind kind = Kind::Line;
  IconPoint a, b;
  double r = 0;
  std::vector<IconPoint> points;
};

struct IconDrawing {
  // The icon colour; none: the system's button text colour (the status icon).
  std::optional<graphics::Color> color;
  // The rounded backdrop behind the icon; none: the plain button face.
  std::optional<graphics::Color> backdrop;
  std::vector<IconShape> shapes;
};

// The drawing of `icon` in `state`.
IconDrawing toolbarIcon(ToolbarIcon icon, const IconState& state);

// An arc of radius `r` around `c` from `from` to `to` degrees (0 right, positive clockwise on
// screen), as integer part of |to - from| / 8 + 1 equal lines.
std::vector<IconShape> iconArc(IconPoint c, double r, double from, double to);

}  // namespace korvex::ui
