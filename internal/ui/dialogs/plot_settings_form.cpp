/*
 * Converts between plot options and the plot settings form's texts. plotSettingsTexts and
 * fillPosition produce the texts the form starts with. readPlotOptions turns edited texts back
 * into options and returns the first refusal it meets, checking in this order: origin,
 * coordinates, RT buffer, then the options' own validation.
 */
#include "internal/ui/dialogs/plot_settings_form.h"

#include <fmt/format.h>

#include "internal/ui/dialogs/number_field.h"
#include "tervik/base/strconv.h"
#include "tervik/base/strings.h"

namespace korvex::ui {

// This is a linear search by setting value, so an empty or unknown origin gives -1.
int originIndex(std::string_view origin) {
  for (std::size_t i = 0; i < kOriginChoices.size(); ++i) {
    if (kOriginChoices[i].second == origin) return static_cast<int>(i);
  }
  return -1;
}

std::string_view originDescription(int index) {
  switch (index) {
    case 0: return "First buffered position when applied; then fixed.";
    case 1: return "Last buffered position when applied; then fixed.";
    // Lat/Lon/H and any index out of range have no description line.
    default: return "";
  }
}

PlotSettingsTexts plotSettingsTexts(const model::PlotOptions& options, bool autoDownload) {
  PlotSettingsTexts t;
  t.origin = originIndex(options.Origin);
  fillPosition(t, options.Lat, options.Lon, options.H);
  t.rtBuffer = std::to_string(options.RTBuffer);
  t.autoDownload = autoDownload;
  return t;
}

void fillPosition(PlotSettingsTexts& texts, double lat, double lon, double h) {
  texts.lat = fmt::format("{:.8f}", lat);
  texts.lon = fmt::format("{:.8f}", lon);
  texts.h = fmt::format("{:.3f}", h);
}

tervik::Result<model::PlotOptions> readPlotOptions(const model::PlotOptions& previous,
                                                   const PlotSettingsTexts& texts) {
  auto refuse = [](std::string text) { return std::unexpected(tervik::Error::New(std::move(text))); };
  if (texts.origin < 0 || texts.origin >= static_cast<int>(kOriginChoices.size())) {
    return refuse("Select a position origin.");
  }
  // Starting from previous keeps every field the form does not hold, including the coordinates
  // when another origin is chosen.
  model::PlotOptions o = previous;
  o.Origin = std::string(kOriginChoices[static_cast<std::size_t>(texts.origin)].second);
  if (texts.origin == kOriginLLH) {
    const std::pair<const std::string*, double*> fields[] = {
        {&texts.lat, &o.Lat}, {&texts.lon, &o.Lon}, {&texts.h, &o.H}};
    const char* names[] = {"latitude", "longitude", "height"};
    for (std::size_t i = 0; i < 3; ++i) {
      // Each coordinate is trimmed and parsed in turn. When latitude and height are both invalid,
      // only the latitude sentence is returned.
      auto v = tervik::ParseFloat(tervik::TrimSpace(*fields[i].first));
      if (!v) return refuse(fmt::format("Enter a valid {}.", names[i]));
      *fields[i].second = *v;
    }
  }
  const std::optional<std::int64_t> buffer = wholeNumber(texts.rtBuffer);
  if (!buffer) return refuse("Enter an integer RT buffer size.");
  // Out of range before narrowing: the options' own range sentence.
  o.RTBuffer = fieldValue(texts.rtBuffer, 1, 1'000'000);
  if (tervik::Error err = o.Validate()) return std::unexpected(err);
  return o;
}

}  // namespace korvex::ui
