/*
 * Measures and draws text wrapped to a width, breaking inside a word when the word alone is too
 * wide for a line. HasWordWiderThan decides the way: without such a word, Qt's own measuring and
 * QLabel's own painting are used. Otherwise the text goes through a QTextLayout filled by LayOut,
 * for height and drawing alike, so the measured lines match the drawn ones.
 */
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

#include "gui/controls/wrapped_text_internal.h"

namespace pelorin::gui::detail {

namespace {

bool IsBreak(QChar c) { return c.isSpace(); }

// Line ends as QPainter's text drawing takes them: "\n" ends a line, "\r" counts as a blank.
QString ForLayout(const QString& text) {
  QString laid = text;
  for (QChar& c : laid) {
    if (c == QLatin1Char('\n')) {
      c = QChar::LineSeparator;
    } else if (c == QLatin1Char('\r')) {
      c = QLatin1Char(' ');
    }
  }
  return laid;
}

// Lays the text out in lines of `width`, between words where it can and inside a word where
// the word alone is wider than a line; the height of the lines.
int LayOut(QTextLayout& layout, int width) {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  // Some fonts report a negative leading, which would pull the lines into each other.
  const int leading = std::max(0, QFontMetrics(layout.font()).leading());
  qreal height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(1, width));
    // Leading goes between lines only, so the first line starts at 0.
    if (height > 0) height += leading;
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();
  return static_cast<int>(std::ceil(height));
}

}  // namespace

bool HasWordWiderThan(const QFont& font, const QString& text, int width) {
  const QFontMetrics metrics(font);
  qsizetype start = 0;
  // The loop runs one past the end, so that the last word is measured without a blank after it.
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !IsBreak(text[i])) continue;
    if (i > start && metrics.horizontalAdvance(text.mid(start, i - start)) > width) return true;
    start = i + 1;
  }
  return false;
}

int WrappedTextHeight(const QFont& font, const QString& text, int width) {
  if (!HasWordWiderThan(font, text, width)) {
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, std::max(1, width), 1000000),
                      Qt::TextWordWrap | Qt::TextExpandTabs, text)
        .height();
  }
  QTextLayout layout(ForLayout(text), font);
  return LayOut(layout, width);
}

void DrawWrappedText(QPainter& painter, const QRect& rect, Qt::Alignment alignment,
                     const QString& text) {
  QTextLayout layout(ForLayout(text), painter.font());
  const int height = LayOut(layout, rect.width());
  qreal top = rect.top();
  // Text taller than the rectangle gets a negative offset here and loses its top to the clip: 60
  // pixels of text in a height of 40 start 10 above it.
  if (alignment & Qt::AlignVCenter) {
    top += (rect.height() - height) / 2.0;
  } else if (alignment & Qt::AlignBottom) {
    top += rect.height() - height;
  }
  painter.save();
  painter.setClipRect(rect);
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    qreal left = rect.left();
    const qreal room = rect.width() - line.naturalTextWidth();
    if (alignment & Qt::AlignHCenter) {
      left += room / 2;
    } else if (alignment & Qt::AlignRight) {
      left += room;
    }
    // The line adds its own y from LayOut to this point, so top stays the same for all lines.
    line.draw(&painter, QPointF(left, top));
  }
  painter.restore();
}

void WrappingLabel::paintEvent(QPaintEvent* event) {
  // The same width is used for the test and for the drawing, so the two agree on which words are
  // too wide.
  const QRect area = contentsRect();
  if (!wordWrap() || textFormat() != Qt::PlainText ||
      !HasWordWiderThan(font(), text(), area.width())) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, foregroundRole()));
  DrawWrappedText(painter, area, alignment(), text());
}

}  // namespace pelorin::gui::detail
