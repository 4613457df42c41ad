#include "internal/ui/toolbar/toolbar_icons.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "internal/ui/toolbar/toolbar_rules.h"

namespace korvex::ui {
namespace {

using graphics::RGB;

TEST(ToolbarIcons, ColoursAndBackdropsFollowTheButtonState) {
  struct Case {
    ToolbarIcon icon;
    IconState state;
    graphics::Color color;
    std::optional<graphics::Color> backdrop;
  };
  const Case cases[] = {
      {ToolbarIcon::Demo, {}, RGB(65, 81, 97), std::nullopt},
      {ToolbarIcon::Demo, {.hovered = true}, RGB(65, 81, 97), RGB(221, 227, 232)},
      {ToolbarIcon::Demo, {.hovered = true, .pressed = true}, RGB(65, 81, 97), RGB(201, 211, 219)},
      {ToolbarIcon::Demo, {.enabled = false, .hovered = true}, RGB(165, 173, 180), std::nullopt},
      {ToolbarIcon::Connect, {.connecting = true}, RGB(197, 144, 23), std::nullopt},
      {ToolbarIcon::Connect, {.connected = true}, RGB(19, 125, 107), RGB(228, 242, 231)},
      {ToolbarIcon::Record, {}, RGB(219, 76, 67), std::nullopt},
      {ToolbarIcon::Record, {.recording = true}, RGB(219, 76, 67), RGB(252, 232, 232)},
      {ToolbarIcon::Record, {.enabled = false}, RGB(165, 173, 180), std::nullopt},
  };
  for (const Case& c : cases) {
    const IconDrawing d = toolbarIcon(c.icon, c.state);
    EXPECT_EQ(d.color, c.color) << static_cast<int>(c.icon);
    EXPECT_EQ(d.backdrop, c.backdrop) << static_cast<int>(c.icon);
    EXPECT_FALSE(d.shapes.empty());
  }
  // The status icon draws in the system text colour and never gets a backdrop.
  const IconDrawing status = toolbarIcon(ToolbarIcon::Status, {.hovered = true, .connected = true});
  EXPECT_FALSE(status.color);
  EXPECT_FALSE(status.backdrop);
}

TEST(ToolbarIcons, ShapesChangeWithTheState) {
  // The plug's prongs show only while disconnected; record becomes stop; play becomes pause.
  EXPECT_EQ(toolbarIcon(ToolbarIcon::Connect, {}).shapes.size(), 6u);
  EXPECT_EQ(toolbarIcon(ToolbarIcon::Connect, {.connected = true}).shapes.size(), 4u);
  EXPECT_EQ(toolbarIcon(ToolbarIcon::Record, {}).shapes.at(0).kind, IconShape::Kind::Disc);
  EXPECT_EQ(toolbarIcon(ToolbarIcon::Record, {.recording = true}).shapes.at(0).kind,
            IconShape::Kind::Block);
  EXPECT_EQ(toolbarIcon(ToolbarIcon::Play, {}).shapes.size(), 3u);
  EXPECT_EQ(toolbarIcon(ToolbarIcon::Play, {.playing = true}).shapes.size(), 2u);
}

TEST(ToolbarIcons, ArcsAreEqualLinesEveryEightDegrees) {
  const std::vector<IconShape> arc = iconArc({0, 0}, 7, -140, 160);
  ASSERT_EQ(arc.size(), 38u);  // 300 / 8 + 1
  EXPECT_NEAR(arc.front().a.x, 7 * std::cos(-140 * std::numbers::pi / 180), 1e-9);
  EXPECT_NEAR(arc.back().b.y, 7 * std::sin(160 * std::numbers::pi / 180), 1e-9);
  EXPECT_EQ(iconArc({0, 0}, 1, 0, 0).size(), 1u);
}

TEST(ToolbarRules, ConnectionHintsAndHover) {
  EXPECT_EQ(connectionHints(ConnectionState::Disconnected).status, "Disconnected");
  EXPECT_EQ(connectionHints(ConnectionState::Disconnected).connect, "Connect device");
  EXPECT_EQ(connectionHints(ConnectionState::Connected).connect, "Disconnect device");
  EXPECT_EQ(connectionHints(ConnectionState::Opening).status, "Connecting...");

  const std::vector<graphics::Rect> rects{{10, 10, 20, 20}, {20, 10, 30, 20}};
  EXPECT_EQ(hoverIndex(rects, 10, 10), 0);   // left and top inclusive
  EXPECT_EQ(hoverIndex(rects, 20, 15), 1);   // right exclusive: the next one
  EXPECT_EQ(hoverIndex(rects, 25, 20), -1);  // bottom exclusive
  EXPECT_EQ(hoverIndex({}, 0, 0), -1);
}

}  // namespace
}  // namespace korvex::ui
