// The program's fonts as family lists: the Windows faces it was designed with first, then faces
// every Linux desktop has (DejaVu, installed by the setup script), then the generic style, so a
// machine without the first choice still renders with the same metrics everywhere.
//
// Sizes are in layout units (1/96 inch before the layout scale), whatever the paint device's DPI.
#pragma once

#include <QFont>

class QPaintDevice;

namespace korvex::graphics {

// "Segoe UI", else a sans-serif face: labels and texts.
QFont UIFont(double units, const QPaintDevice* device);

// "Tahoma", else a sans-serif face: axis tick labels and sky-plot labels.
QFont TickFont(double units, const QPaintDevice* device);

// "Consolas", else a monospace face: the log pane and message dumps.
QFont MonoFont(double units, const QPaintDevice* device);

}  // namespace korvex::graphics
