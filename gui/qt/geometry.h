// Mapping between the widget model's layout units (y growing upward from the
// parent's bottom edge) and Qt's pixels (y growing downward from the parent's
// top edge). One layout unit is layoutScale() pixels: the layouts were drawn
// for an 11-pixel font, and a larger font the user chose makes the whole
// layout larger by as much, so captions still fit their rows. The screen's
// own scale is Qt's: these are device-independent pixels.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>

#include "host/core/widget.h"

namespace gui {

// The font size the layout units were drawn for, in pixels.
inline constexpr int kLayoutFontPixels = 11;

// Pixels of one layout unit.
double layoutScale();

// Pixels of a length in layout units.
int toPixels(double units);
double toUnits(int pixels);

// The Qt rectangle of a widget at `pos` with `size` inside a parent whose
// top edge lies at `parentTop` in the parent's own y-up units (for a plain
// parent, its height).
QRect toQtRect(core::Point pos, core::Size size, double parentTop);
// A point in y-up units of a widget `height` high, in its Qt pixels, and back.
QPoint toQtPoint(core::Point p, double height);
core::Point fromQtPoint(QPoint p, double height);

// Makes the application font the one the layout is drawn with: Lato (about 6
// pixels a character at 11 pixels), at the size the user chose, never below
// 11 pixels, and sets the layout scale to match. `pixels` 0 takes the size of
// the font the desktop gave the application (measured once, before this
// replaces it).
void useLayoutFont(int pixels = 0);
// Whether useLayoutFont ran in this process.
bool layoutFontChosen();

}  // namespace gui
