#include "internal/ui/toolbar/toolbar_icons.h"

#include <cmath>
#include <numbers>

namespace korvex::ui {
namespace {

using graphics::RGB;
using Kind = IconShape::Kind;

constexpr graphics::Color kNormal = RGB(65, 81, 97);
constexpr graphics::Color kActive = RGB(19, 125, 107);
constexpr graphics::Color kRecord = RGB(219, 76, 67);
constexpr graphics::Color kConnecting = RGB(197, 144, 23);
constexpr graphics::Color kDisabled = RGB(165, 173, 180);
constexpr graphics::Color kHoverBackdrop = RGB(221, 227, 232);
constexpr graphics::Color kPressedBackdrop = RGB(201, 211, 219);
constexpr graphics::Color kActiveRecordBackdrop = RGB(252, 232, 232);
constexpr graphics::Color kActiveBackdrop = RGB(228, 242, 231);

IconShape line(double x1, double y1, double x2, double y2) {
  return {Kind::Line, {x1, y1}, {x2, y2}, 0, {}};
}

void add(std::vector<IconShape>& out, std::vector<IconShape> more) {
  out.insert(out.end(), more.begin(), more.end());
}

// The plug: two halves on the diagonal from lower left to upper right, apart while disconnected.
std::vector<IconShape> plug(bool connected) {
  const double g = connected ? 0 : 2.5;
  constexpr double k = 0.70710678118;
  auto at = [&](double p, double q) { return IconPoint{k * (p - q), -k * (p + q)}; };
  auto lineAt = [&](double p1, double q1, double p2, double q2) {
    const IconPoint a = at(p1, q1), b = at(p2, q2);
    return IconShape{Kind::Line, a, b, 0, {}};
  };
  auto body = [&](double p1, double p2) {
    return IconShape{Kind::Polygon, {}, {}, 0, {at(p1, -3.5), at(p2, -3.5), at(p2, 3.5), at(p1, 3.5)}};
  };
  std::vector<IconShape> out{lineAt(-10, 0, -6 - g, 0), lineAt(6 + g, 0, 10, 0), body(-6 - g, -g),
                             body(g, 6 + g)};
  if (!connected) {
    out.push_back(lineAt(-g, 1.6, 1.5 - g, 1.6));
    out.push_back(lineAt(-g, -1.6, 1.5 - g, -1.6));
  }
  return out;
}

std::vector<IconShape> shapes(ToolbarIcon icon, const IconState& state) {
  std::vector<IconShape> out;
  switch (icon) {
    case ToolbarIcon::ConnectionSettings:
      out = {line(-8, -4, 8, -4), line(-8, 4, 8, 4), {Kind::Knob, {-3, -4}, {}, 2, {}},
             {Kind::Knob, {3, 4}, {}, 2, {}}};
      break;
    case ToolbarIcon::Connect:
    case ToolbarIcon::Status:
      out = plug(state.connected);
      break;
    case ToolbarIcon::FitAll:
      for (int x : {-1, 1}) {
        for (int y : {-1, 1}) {
          out.push_back(line(8 * x, 3 * y, 8 * x, 8 * y));
          out.push_back(line(8 * x, 8 * y, 3 * x, 8 * y));
        }
      }
      break;
    case ToolbarIcon::Demo:
      out = {line(-8, 0, -5, 0), line(-5, 0, -2, -6), line(-2, -6, 2, 6), line(2, 6, 5, 0),
             line(5, 0, 8, 0)};
      break;
    case ToolbarIcon::Settings:
      out = iconArc({0, 0}, 6, 0, 360);
      add(out, iconArc({0, 0}, 2.2, 0, 360));
      for (int k = 0; k < 8; ++k) {
        const double a = k * 45 * std::numbers::pi / 180;
        out.push_back(line(6 * std::cos(a), 6 * std::sin(a), 8 * std::cos(a), 8 * std::sin(a)));
      }
      break;
    case ToolbarIcon::Correction:
      out = {{Kind::Disc, {0, -1}, {}, 1.1, {}}, line(0, 2, -3, 8), line(0, 2, 3, 8),
             line(-3, 8, 3, 8)};
      for (double r : {5.0, 8.0}) {
        add(out, iconArc({0, -1}, r, -45, 45));
        add(out, iconArc({0, -1}, r, 135, 225));
      }
      break;
    case ToolbarIcon::Record:
      if (state.recording) {
        out = {{Kind::Block, {-5, -5}, {5, 5}, 2, {}}};
      } else {
        out = {{Kind::Disc, {0, 0}, {}, 5, {}}};
      }
      break;
    case ToolbarIcon::Messages:
      out = {{Kind::Frame, {-7, -8}, {7, 8}, 0, {}}, line(-3, -4, 3, -4), line(-3, 0, 3, 0),
             line(-3, 4, 1, 4)};
      break;
    case ToolbarIcon::Play:
      if (state.playing) {
        out = {line(-3, -6, -3, 6), line(3, -6, 3, 6)};
      } else {
        out = {line(-4, -6, 6, 0), line(6, 0, -4, 6), line(-4, 6, -4, -6)};
      }
      break;
    case ToolbarIcon::Restart:
      out = iconArc({0, 0}, 7, -140, 160);
      out.push_back(line(-5, -5, -5, -9));
      out.push_back(line(-5, -5, -1, -5));
      break;
  }
  return out;
}

}  // namespace

std::vector<IconShape> iconArc(IconPoint c, double r, double from, double to) {
  const int n = static_cast<int>(std::abs(to - from) / 8) + 1;
  std::vector<IconShape> out;
  auto at = [&](double deg) {
    const double a = deg * std::numbers::pi / 180;
    return IconPoint{c.x + r * std::cos(a), c.y + r * std::sin(a)};
  };
  for (int i = 0; i < n; ++i) {
    out.push_back({Kind::Line, at(from + (to - from) * i / n), at(from + (to - from) * (i + 1) / n),
                   0, {}});
  }
  return out;
}

IconDrawing toolbarIcon(ToolbarIcon icon, const IconState& state) {
  IconDrawing d;
  d.shapes = shapes(icon, state);
  if (icon == ToolbarIcon::Status) return d;  // the system text colour, never a backdrop

  const bool active = (icon == ToolbarIcon::Connect && state.connected) ||
                      (icon == ToolbarIcon::Record && state.recording);
  if (!state.enabled) {
    d.color = kDisabled;
  } else if (icon == ToolbarIcon::Connect && state.connecting) {
    d.color = kConnecting;
  } else if (icon == ToolbarIcon::Connect && state.connected) {
    d.color = kActive;
  } else if (icon == ToolbarIcon::Record) {
    d.color = kRecord;
  } else {
    d.color = kNormal;
  }
  if (state.pressed) {
    d.backdrop = kPressedBackdrop;
  } else if (state.hovered && state.enabled) {
    d.backdrop = kHoverBackdrop;
  } else if (active) {
    d.backdrop = icon == ToolbarIcon::Record ? kActiveRecordBackdrop : kActiveBackdrop;
  }
  return d;
}

}  // namespace korvex::ui
