/*
 * Translates the program's own rectangles, colours, fonts and UTF-8 text into calls on a QPainter
 * that the canvas only borrows. Font, text colour, origin and clipping live in that painter, so a
 * setting lasts until it is changed or an outer Restore undoes it. Methods that need another pen
 * or render hint save and restore the painter around their work. ElideText stands apart: it needs
 * no painter and measures with the font it is given.
 */
#include "gui/drawing/canvas.h"

#include <QFontMetrics>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include "gui/application/qt_internal.h"

namespace pelorin::gui {

void Canvas::FillRect(const Rect& rect, Color color) {
  painter_.fillRect(detail::ToQt(rect), detail::ToQColor(color));
}

void Canvas::FillGradient(const Rect& rect, Color from, Color to, bool horizontal) {
  const QRect r = detail::ToQt(rect);
  QLinearGradient gradient(r.topLeft(), horizontal ? r.topRight() : r.bottomLeft());
  gradient.setColorAt(0, detail::ToQColor(from));
  gradient.setColorAt(1, detail::ToQColor(to));
  painter_.fillRect(r, gradient);
}

void Canvas::FrameRect(const Rect& rect, Color color) {
  // The pen is also the text colour, so it has to be put back after the frame is drawn.
  painter_.save();
  painter_.setPen(detail::ToQColor(color));
  painter_.setBrush(Qt::NoBrush);
  // A one-pixel pen outlines one pixel more than the given size, hence the minus 1: a rectangle 10
  // wide at left 0 covers columns 0 to 9.
  painter_.drawRect(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
  painter_.restore();
}

void Canvas::DrawLine(Point from, Point to, Color color) {
  painter_.save();
  painter_.setPen(detail::ToQColor(color));
  painter_.drawLine(from.x, from.y, to.x, to.y);
  painter_.restore();
}

void Canvas::SetFont(const FontSpec& font) {
  painter_.setFont(detail::ToQFont(font, painter_.font()));
}

void Canvas::SetTextColor(Color color) { painter_.setPen(detail::ToQColor(color)); }

void Canvas::DrawText(int x, int y, std::string_view text) {
  const QFontMetrics metrics(painter_.font());
  QString t = detail::ToQt(text);
  // Qt places text by its baseline; adding the ascent makes y the top of the line, so y 20 with an
  // ascent of 11 gives baseline 31.
  painter_.drawText(x, y + metrics.ascent(), t);
  detail::WipeUnshared(t);
}

void Canvas::DrawTextIn(const Rect& rect, std::string_view text, unsigned flags) {
  int qflags = 0;
  // Centring wins when both kCenter and kRight are set; kLeft is zero and so is simply the case
  // where neither is.
  qflags |= (flags & text_flags::kCenter) != 0  ? Qt::AlignHCenter
            : (flags & text_flags::kRight) != 0 ? Qt::AlignRight
                                                : Qt::AlignLeft;
  qflags |= (flags & text_flags::kVCenter) != 0 ? Qt::AlignVCenter : Qt::AlignTop;
  if ((flags & text_flags::kWordBreak) != 0) {
    qflags |= Qt::TextWordWrap;
  }
  QString t = detail::ToQt(text);
  if ((flags & (text_flags::kEndEllipsis | text_flags::kPathEllipsis)) != 0) {
    const QFontMetrics metrics(painter_.font());
    // Measured with the painter's current font, so SetFont must come first. The path flag wins
    // over the end flag and here cuts the middle of the text, without looking for separators.
    t = metrics.elidedText(
        t, (flags & text_flags::kPathEllipsis) != 0 ? Qt::ElideMiddle : Qt::ElideRight,
        rect.Width());
  }
  painter_.drawText(detail::ToQt(rect), qflags, t);
  detail::WipeUnshared(t);
}

Size Canvas::TextExtent(std::string_view text) const {
  const QFontMetrics metrics(painter_.font());
  QString t = detail::ToQt(text);
  // The height is that of the font, not of the glyphs, so empty text has width 0 but still a full
  // line height.
  const Size extent{metrics.horizontalAdvance(t), metrics.height()};
  detail::WipeUnshared(t);
  return extent;
}

void Canvas::DrawImage(int x, int y, const Image& image) {
  if (!image.IsNull()) {
    painter_.drawImage(x, y, image.Native());
  }
}

void Canvas::DrawImageScaled(const Rect& rect, const Image& image) {
  if (!image.IsNull()) {
    painter_.save();
    painter_.setRenderHint(QPainter::SmoothPixmapTransform);
    painter_.drawImage(detail::ToQt(rect), image.Native());
    painter_.restore();
  }
}

void Canvas::Save() { painter_.save(); }

void Canvas::Restore() { painter_.restore(); }

void Canvas::Translate(int dx, int dy) { painter_.translate(dx, dy); }

void Canvas::IntersectClip(const Rect& rect) {
  // Clipping can only shrink here; to widen it again, call Save before and Restore after.
  painter_.setClipRect(detail::ToQt(rect), Qt::IntersectClip);
}

std::string ElideText(std::string_view text, const FontSpec& font, int width, bool path_style) {
  const QFont qfont = detail::ToQFont(font, QFont());
  const QFontMetrics metrics(qfont);
  const QString t = detail::ToQt(text);
  if (metrics.horizontalAdvance(t) <= width) {
    return std::string(text);
  }
  if (!path_style) {
    return detail::FromQt(metrics.elidedText(t, Qt::ElideRight, width));
  }
  // Path style: keep the last part of the path whole where it fits, shorten what comes before.
  const qsizetype cut = std::max(t.lastIndexOf(QLatin1Char('/')), t.lastIndexOf(QLatin1Char('\\')));
  // Without a separator, or with the only one at the very start, there is no leading part to
  // shorten.
  if (cut <= 0) {
    return detail::FromQt(metrics.elidedText(t, Qt::ElideMiddle, width));
  }
  // The tail keeps its separator: "docs/reports/a.txt" is cut at 12 into "docs/reports" and
  // "/a.txt".
  const QString tail = t.mid(cut);
  const QString ellipsis = QStringLiteral("...");
  // With width 100, a tail of 30 and dots of 9, the head may take 61 pixels.
  const int room = width - metrics.horizontalAdvance(tail) - metrics.horizontalAdvance(ellipsis);
  // The last part alone is too wide, so its end is cut as well.
  if (room <= 0) {
    return detail::FromQt(metrics.elidedText(ellipsis + tail, Qt::ElideRight, width));
  }
  QString head = t.left(cut);
  // If not even one character fits, the head becomes empty and the dots and tail remain.
  while (!head.isEmpty() && metrics.horizontalAdvance(head) > room) {
    head.chop(1);
  }
  return detail::FromQt(head + ellipsis + tail);
}

}  // namespace pelorin::gui
