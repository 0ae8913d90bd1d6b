// Mapping between the widget model's layout units (y growing upward from the
// parent's bottom edge) and Qt's pixels (y growing downward from the parent's
// top edge). One layout unit is kScale pixels.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>

#include "host/core/widget.h"

namespace gui {

inline constexpr double kScale = 1.0;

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

// Makes the application font the one the layout units were drawn for: text
// about 6 pixels a character (Lato at 11 pixels), so captions fit the room
// the pages give them.
void useLayoutFont();

}  // namespace gui
