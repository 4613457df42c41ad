// The parsed command line of the windowed program, as the window's Run receives it. Parsing and
// its cross-checks live with the program entry (cmd/korvex/command_line.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "internal/source/input_uri.h"
#include "tervik/base/duration.h"

namespace korvex::ui {

struct Options {
  std::string Analysis;  // file to open in the offline analysis window at start; empty: none
  std::string Port;      // serial device overriding the saved connection; empty: no override
  std::int64_t Baud = 0;  // baud rate override; 0 or less: none
  std::optional<source::InputEndpoint> Input;  // -in address; none when not given
  bool Connect = false;  // connect right after the window exists (-connect, implied by -in)
  bool Demo = false;     // load simulated data at start
  std::int64_t DemoPoints = 100000;  // how many; below 1 means 100000
  double Scale = 0;      // layout scale; 0: the saved setting, then the monitor's DPI / 96
  tervik::Duration Duration{};  // close after this long since start; 0: never
  std::string Report;    // verification report written at exit; empty: none
  std::string Snapshot;  // PNG of the window's plots written at close; empty: none
};

}  // namespace korvex::ui
