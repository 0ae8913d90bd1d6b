#include "gui/qt/geometry.h"

#include <QApplication>
#include <QFontDatabase>
#include <cmath>

namespace gui {

int toPixels(double units) {
  return static_cast<int>(std::lround(units * kScale));
}

double toUnits(int pixels) {
  return pixels / kScale;
}

QRect toQtRect(core::Point pos, core::Size size, double parentTop) {
  const int left = toPixels(pos.x);
  const int top = toPixels(parentTop - (pos.y + size.h));
  return QRect(left, top, toPixels(size.w), toPixels(size.h));
}

QPoint toQtPoint(core::Point p, double height) {
  return QPoint(toPixels(p.x), toPixels(height - p.y));
}

core::Point fromQtPoint(QPoint p, double height) {
  return core::Point{toUnits(p.x()), height - toUnits(p.y())};
}

void useLayoutFont() {
  QFont f = QApplication::font();
  if (QFontDatabase::families().contains(QStringLiteral("Lato")))
    f.setFamily(QStringLiteral("Lato"));
  f.setPixelSize(toPixels(11));
  QApplication::setFont(f);
}

}  // namespace gui
