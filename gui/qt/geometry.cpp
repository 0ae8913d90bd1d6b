/*
 * Converts between the two coordinate systems with one scale shared by the whole process.
 * useLayoutFont sets that scale together with the application font, so sizes converted before a
 * later call keep the old scale.
 */
#include "gui/qt/geometry.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <algorithm>
#include <cmath>

namespace gui {

namespace {
double g_scale = 1.0;
bool g_chosen = false;
}  // namespace

double layoutScale() {
  return g_scale;
}

bool layoutFontChosen() {
  return g_chosen;
}

int toPixels(double units) {
  return static_cast<int>(std::lround(units * g_scale));
}

double toUnits(int pixels) {
  return pixels / g_scale;
}

QRect toQtRect(core::Point pos, core::Size size, double parentTop) {
  const int left = toPixels(pos.x);
  // The widget's top edge is y + height, measured from below: with parentTop 100, y 20 and height
  // 15 the Qt top is 65 at scale 1.
  const int top = toPixels(parentTop - (pos.y + size.h));
  return QRect(left, top, toPixels(size.w), toPixels(size.h));
}

QPoint toQtPoint(core::Point p, double height) {
  return QPoint(toPixels(p.x), toPixels(height - p.y));
}

core::Point fromQtPoint(QPoint p, double height) {
  return core::Point{toUnits(p.x()), height - toUnits(p.y())};
}

void useLayoutFont(int pixels) {
  static const int desktopPixels = QFontInfo(QApplication::font()).pixelSize();
  if (pixels <= 0) pixels = desktopPixels;
  // The lower limit keeps the scale at 1.0 or more; 22 pixels give 22 / 11 = 2.0.
  pixels = std::max(pixels, kLayoutFontPixels);
  g_scale = static_cast<double>(pixels) / kLayoutFontPixels;
  g_chosen = true;
  QFont f = QApplication::font();
  if (QFontDatabase::families().contains(QStringLiteral("Lato")))
    f.setFamily(QStringLiteral("Lato"));
  f.setPixelSize(pixels);
  QApplication::setFont(f);
}

}  // namespace gui
