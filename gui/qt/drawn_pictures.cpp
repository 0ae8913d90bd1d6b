/*
 * Paints a banner in layers on a transparent pixmap: the filled frame first, then the symbol at
 * the left, then the caption to its right. The helpers share one painter and fixed pixel
 * coordinates, and each sets the pen it needs, and a brush where it fills or outlines shapes,
 * because the one before leaves its own behind.
 */
#include "gui/qt/drawn_pictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace gui {

namespace {

// Drawn at twice the layout size so that it stays sharp when scaled.
constexpr int kWidth = 800;
constexpr int kHeight = 100;

// The inset of 2 leaves room for the 3-pixel pen, which reaches 1.5 pixels outside the rectangle
// and would otherwise be cut off at the pixmap's edge.
void frame(QPainter& p, const QColor& fill, const QColor& edge) {
  p.setPen(QPen(edge, 3));
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(2, 2, kWidth - 4, kHeight - 4), 14, 14);
}

void caption(QPainter& p, const QString& text, const QColor& color) {
  QFont f = p.font();
  f.setPixelSize(34);
  f.setBold(true);
  p.setFont(f);
  p.setPen(color);
  // The text starts at 120, clear of the symbols, which end near 105, and its box ends at 780.
  p.drawText(QRectF(120, 0, kWidth - 140, kHeight), Qt::AlignVCenter | Qt::AlignLeft, text);
}

// A person (head and shoulders) with a key beside it.
void personWithKey(QPainter& p, const QColor& color) {
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(QPointF(50, 36), 16, 16);
  QPainterPath shoulders;
  shoulders.moveTo(20, 84);
  // The curve's highest point is at y = 63, below the head, which ends at 52, so a gap shows
  // between them.
  shoulders.cubicTo(20, 56, 80, 56, 80, 84);
  shoulders.closeSubpath();
  p.drawPath(shoulders);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(color, 6, Qt::SolidLine, Qt::RoundCap));
  p.drawEllipse(QPointF(92, 40), 9, 9);
  p.drawLine(QPointF(92, 49), QPointF(92, 80));
  p.drawLine(QPointF(92, 70), QPointF(102, 70));
  p.drawLine(QPointF(92, 79), QPointF(100, 79));
}

// A closed envelope.
void envelope(QPainter& p, const QColor& color) {
  const QRectF body(22, 26, 80, 52);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(color, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawRoundedRect(body, 4, 4);
  QPainterPath flap;
  flap.moveTo(body.topLeft() + QPointF(3, 3));
  flap.lineTo(body.center().x(), body.center().y() + 4);
  flap.lineTo(body.topRight() + QPointF(-3, 3));
  p.drawPath(flap);
}

}  // namespace

QPixmap drawnPicture(int picture) {
  if (picture != 11 && picture != 12) return {};
  QPixmap pm(kWidth, kHeight);
  // A new pixmap has undefined contents, and the corners outside the rounded frame are never
  // painted.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  if (picture == 11) {
    const QColor blue(26, 95, 180);
    frame(p, QColor(232, 240, 252), blue);
    personWithKey(p, blue);
    caption(p, QStringLiteral("Zaloguj się kontem Google"), blue);
  } else {
    const QColor green(38, 112, 60);
    frame(p, QColor(234, 246, 236), green);
    envelope(p, green);
    caption(p, QStringLiteral("Skonfiguruj inną skrzynkę pocztową"), green);
  }
  return pm;
}

}  // namespace gui
