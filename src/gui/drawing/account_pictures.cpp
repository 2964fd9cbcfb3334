/*
 * Draws people and a disabled sign in the coordinates of a 16-unit grid. The public function hands
 * PaintOnGrid the size and a callback that picks the shapes for the requested picture. Both people
 * of a group come from one routine and differ only in position, scale and colours.
 */
#include "gui/drawing/account_pictures.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "gui/drawing/painted_picture.h"

namespace pelorin::gui {

namespace {

struct PersonColors {
  QColor body;
  QColor body_edge;
};

constexpr QColor kSkin(0xf2, 0xc9, 0x9e);
constexpr QColor kSkinEdge(0x9a, 0x6b, 0x43);

// One person on the 16-unit grid: the head a circle around (cx, top + 2.6), the shoulders a
// rounded block below it, `scale` times the full size.
void PaintPerson(QPainter& p, double cx, double top, double scale, const PersonColors& colors) {
  // With top 0.8, scale 1.0 and cx 8, the head has radius 2.7 and ends at 6.2, the shoulders start
  // at 6.8 and the body spans 2.8 to 13.2.
  const double head = 2.7 * scale;
  const double shoulders_top = top + 2 * head + 0.6 * scale;
  const double half_width = 5.2 * scale;
  QPainterPath body;
  // The base stays at 15.5 whatever the scale, so people of different sizes stand on one line.
  body.moveTo(cx - half_width, 15.5);
  body.lineTo(cx - half_width, shoulders_top + 2.6 * scale);
  body.quadTo(cx - half_width, shoulders_top, cx - half_width + 2.6 * scale, shoulders_top);
  body.lineTo(cx + half_width - 2.6 * scale, shoulders_top);
  body.quadTo(cx + half_width, shoulders_top, cx + half_width, shoulders_top + 2.6 * scale);
  body.lineTo(cx + half_width, 15.5);
  body.closeSubpath();
  p.setPen(QPen(colors.body_edge, 0.9));
  p.setBrush(colors.body);
  p.drawPath(body);
  p.setPen(QPen(kSkinEdge, 0.9));
  p.setBrush(kSkin);
  p.drawEllipse(QPointF(cx, top + head), head, head);
}

void PaintDisabledMark(QPainter& p) {
  const QPointF centre(11.5, 11.5);
  p.setPen(QPen(QColor(0x8c, 0x10, 0x10), 0.9));
  p.setBrush(QColor(0xd9, 0x22, 0x22));
  p.drawEllipse(centre, 4.1, 4.1);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(centre.x() - 2.6, centre.y() - 0.85, 5.2, 1.7));
}

}  // namespace

Image PaintAccountPicture(AccountPicture picture, int size) {
  return detail::PaintOnGrid(size, [picture](QPainter& p) {
    const PersonColors front{QColor(0x2f, 0x6d, 0xb5), QColor(0x1a, 0x3f, 0x6e)};
    switch (picture) {
      case AccountPicture::kUser:
        PaintPerson(p, 8, 0.8, 1.0, front);
        break;
      case AccountPicture::kGroup:
        // The second person stands behind, to the right and a little smaller.
        PaintPerson(p, 10.6, 0.6, 0.8, {QColor(0x4f, 0x9a, 0x5a), QColor(0x2a, 0x5c, 0x31)});
        // Painted last, so that it covers the person behind where the bodies overlap, from about
        // 6.4 to 10.3.
        PaintPerson(p, 6.0, 3.4, 0.82, front);
        break;
      case AccountPicture::kDisabledMark:
        PaintDisabledMark(p);
        break;
    }
  });
}

}  // namespace pelorin::gui
