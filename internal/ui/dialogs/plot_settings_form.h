// The plot settings dialog without its widgets: the origin choices and what each shows, the
// form's texts at the start, and the plot options read back on OK.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "internal/model/plot_options.h"
#include "tervik/base/error.h"

namespace korvex::ui {

// The origin box's items: label and the setting's value.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kOriginChoices{
    {{"Start", "start"}, {"End", "end"}, {"Lat/Lon/H", "llh"}}};
inline constexpr int kOriginLLH = 2;

// The item for an origin value; -1 for none.
int originIndex(std::string_view origin);
// The line under the origin box for item `index`.
std::string_view originDescription(int index);

// What the form holds: the origin item (-1: none), the coordinate and RT buffer texts, and the
// automatic download check box.
struct PlotSettingsTexts {
  int origin = -1;
  std::string lat, lon, h, rtBuffer;
  bool autoDownload = false;
};

// The form for `options`: latitude and longitude with 8 decimals, height with 3.
PlotSettingsTexts plotSettingsTexts(const model::PlotOptions& options, bool autoDownload);
// The coordinate texts for a position (what "Get current position" fills in).
void fillPosition(PlotSettingsTexts& texts, double lat, double lon, double h);

// The options read from the form on top of `previous` (whose coordinates stay unless the origin is
// Lat/Lon/H), or the sentence the dialog shows: "Select a position origin.", "Enter a valid
// latitude." (longitude, height), "Enter an integer RT buffer size.", or the options' own
// validation sentence.
tervik::Result<model::PlotOptions> readPlotOptions(const model::PlotOptions& previous,
                                                   const PlotSettingsTexts& texts);

}  // namespace korvex::ui
