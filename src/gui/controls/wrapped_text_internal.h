#pragma once

// Shared by the layer's own sources only: text broken into lines within a width as the
// word-wrapping labels show it. Lines break between words; a word wider than a whole line is
// broken inside where the line is full, so that no part of it is cut off at the label's edge.

#include <QFont>
#include <QLabel>
#include <QRect>
#include <QString>

class QPainter;
class QPaintEvent;

namespace pelorin::gui::detail {

// Whether a word of `text` (the characters between blanks and line ends) is wider than `width`.
bool HasWordWiderThan(const QFont& font, const QString& text, int width);

// The height `text` takes in `font` broken into lines of at most `width` pixels.
int WrappedTextHeight(const QFont& font, const QString& text, int width);

// Draws `text` broken into lines of the rectangle's width, aligned in it, with the painter's pen.
void DrawWrappedText(QPainter& painter, const QRect& rect, Qt::Alignment alignment,
                     const QString& text);

// The native label of gui::Label: a word-wrapping plain text with a word wider than the label
// is drawn broken inside that word (Qt's own drawing would cut the word off); any other text is
// drawn as QLabel draws it.
class WrappingLabel : public QLabel {
 public:
  explicit WrappingLabel(QWidget* parent) : QLabel(parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace pelorin::gui::detail
