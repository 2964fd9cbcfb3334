/*
 * Draws four command pictures as vector shapes on a 16-unit grid. The public function uses the
 * enum value as an index into a table of painters and passes the chosen one to PaintOnGrid with
 * the pixel size. Each painter sets the pen and brush its shapes need before drawing.
 */
#include "gui/drawing/file_command_pictures.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "gui/drawing/painted_picture.h"

namespace pelorin::gui {

namespace {

constexpr QColor kBlue(0x2f, 0x6d, 0xb5);
constexpr QColor kDarkBlue(0x1a, 0x3f, 0x6e);
constexpr QColor kGreen(0x2e, 0x8b, 0x3a);
constexpr QColor kDarkGrey(0x55, 0x5b, 0x63);
constexpr QColor kRed(0xd9, 0x22, 0x22);

void PaintClip(QPainter& p) {
  // Two nested loops of one wire, open at the lower inner end.
  QPainterPath wire;
  wire.moveTo(7.8, 10.5);
  wire.lineTo(7.8, 4.6);
  wire.quadTo(7.8, 3.2, 9.2, 3.2);
  wire.quadTo(10.6, 3.2, 10.6, 4.6);
  wire.lineTo(10.6, 12.0);
  wire.quadTo(10.6, 14.6, 8.0, 14.6);
  wire.quadTo(5.4, 14.6, 5.4, 12.0);
  wire.lineTo(5.4, 3.0);
  wire.quadTo(5.4, 1.3, 7.2, 1.3);
  // An open path would still be filled as if closed, so the brush must be off for the wire to stay
  // a line.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kBlue, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(wire);
}

void PaintExtract(QPainter& p) {
  // The tray.
  QPainterPath tray;
  tray.moveTo(2.0, 10.0);
  tray.lineTo(2.0, 14.0);
  tray.lineTo(14.0, 14.0);
  tray.lineTo(14.0, 10.0);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kDarkGrey, 1.6, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.drawPath(tray);
  // The arrow into it.
  QPainterPath arrow;
  // The shaft is 3 units wide and the head 8; the tip at 11 lies below the tray's rim at 10 and
  // above its floor at 14.
  arrow.moveTo(6.5, 1.5);
  arrow.lineTo(9.5, 1.5);
  arrow.lineTo(9.5, 6.5);
  arrow.lineTo(12.0, 6.5);
  arrow.lineTo(8.0, 11.0);
  arrow.lineTo(4.0, 6.5);
  arrow.lineTo(6.5, 6.5);
  arrow.closeSubpath();
  p.setPen(QPen(kGreen.darker(140), 0.8));
  p.setBrush(kGreen);
  p.drawPath(arrow);
}

void PaintProperties(QPainter& p) {
  p.setPen(QPen(kDarkBlue, 0.9));
  p.setBrush(kBlue);
  p.drawEllipse(QPointF(8.0, 8.0), 6.6, 6.6);
  // An outline would thicken the small dot and stem of the letter.
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(8.0, 4.6), 1.2, 1.2);
  p.drawRoundedRect(QRectF(6.9, 6.7, 2.2, 5.8), 0.6, 0.6);
}

void PaintRemove(QPainter& p) {
  // The round caps add 1.2 units at the ends, so the cross reaches from 2.3 to 13.7.
  p.setPen(QPen(kRed, 2.4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
  p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
}

}  // namespace

Image PaintFileCommandPicture(FileCommandPicture picture, int size) {
  // The order must match FileCommandPicture, since its value is the index and is not
  // range-checked; a new picture needs its painter at the same position.
  static constexpr void (*kPainters[])(QPainter&) = {PaintClip, PaintExtract, PaintProperties,
                                                     PaintRemove};
  return detail::PaintOnGrid(size, kPainters[static_cast<int>(picture)]);
}

}  // namespace pelorin::gui
