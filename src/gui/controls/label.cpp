/*
 * A label keeps its text in a Qt label and reads it back from there, while alignment, auto-size
 * and the room around the text are held here. The alignment setters store their value and then
 * rebuild Qt's combined flags in one place. When auto-size is on, a new text or a new room leads
 * to a fresh measurement; turning it off leaves the size as it stands.
 */
#include "gui/controls/label.h"

#include <QFontMetrics>
#include <QLabel>

#include "crypto/secure_wipe.h"
#include "gui/application/qt_internal.h"
#include "gui/controls/wrapped_text_internal.h"

namespace pelorin::gui {

Label* Label::Create(Control& parent, const std::string& text) {
  return Adopt(parent, std::unique_ptr<Label>(new Label(parent, text)));
}

Label::Label(Control& parent, const std::string& text)
    : Control(ControlKind::kLabel, &parent, new detail::WrappingLabel(parent.Native())) {
  auto* label = static_cast<QLabel*>(Native());
  // Set before the text goes in, so that markup such as <b> is shown as typed and not interpreted.
  label->setTextFormat(Qt::PlainText);
  label->setFocusPolicy(Qt::NoFocus);
  label->setContentsMargins(0, 0, 0, 0);
  label->setMargin(0);
  label->setIndent(0);
  UpdateAlignment();
  label->setText(detail::ToQt(text));
  label->resize(64, 14);
}

std::string Label::Text() const {
  const QString text = static_cast<QLabel*>(Native())->text();
  return DrawnByOwner() ? detail::FromQtWiped(text) : detail::FromQt(text);
}

void Label::SetText(const std::string& text) {
  // Has to come before setText: afterwards the label no longer refers to the old characters and
  // they could not be overwritten.
  if (DrawnByOwner()) WipeText();
  static_cast<QLabel*>(Native())->setText(detail::ToQt(text));
  if (auto_size_) {
    FitToText();
  }
}

void Label::SetAutoSize(bool on) {
  auto_size_ = on;
  if (on) {
    FitToText();
  }
}

void Label::SetWordWrap(bool on) {
  static_cast<QLabel*>(Native())->setWordWrap(on);
  UpdateAlignment();
}

bool Label::WordWrap() const { return static_cast<QLabel*>(Native())->wordWrap(); }

void Label::SetTextAlign(TextAlign align) {
  text_align_ = align;
  UpdateAlignment();
}

void Label::SetVerticalCenter(bool on) {
  vertical_center_ = on;
  UpdateAlignment();
}

void Label::SetTransparent(bool on) {
  Native()->setAutoFillBackground(!on);
  Native()->setAttribute(Qt::WA_TranslucentBackground, on);
}

void Label::UpdateAlignment() {
  Qt::Alignment a;
  switch (text_align_) {
    case TextAlign::kCenter:
      a = Qt::AlignHCenter;
      break;
    case TextAlign::kRight:
      a = Qt::AlignRight;
      break;
    default:
      a = Qt::AlignLeft;
      break;
  }
  a |= vertical_center_ ? Qt::AlignVCenter : Qt::AlignTop;
  static_cast<QLabel*>(Native())->setAlignment(a);
}

void Label::FitToText() {
  auto* label = static_cast<QLabel*>(Native());
  const QFontMetrics metrics(label->font());
  const QString text = label->text();
  const Size room = auto_size_room_;
  // When wrapping, the width is fixed and the height follows. With a width of 100 and a room of 4
  // by 2, the text is broken within 96 and 2 is added to its height.
  if (label->wordWrap()) {
    SetSize(Width(),
            detail::WrappedTextHeight(label->font(), text, Width() - room.width) + room.height);
  } else {
    const QRect r = metrics.boundingRect(QRect(0, 0, 100000, 100000), Qt::TextExpandTabs, text);
    // An empty text has no height of its own, so the font's line height keeps the label one line
    // tall.
    SetSize(r.width() + 1 + room.width, std::max(r.height(), metrics.height()) + room.height);
  }
}

void Label::WipeText() {
  auto* label = static_cast<QLabel*>(Native());
  // The copy shares the label's characters: they are overwritten where the label keeps them.
  const QString text = label->text();
  if (!text.isEmpty()) {
    // Writing through constData avoids the detach that data() would do on a shared string, which
    // would wipe a new copy and leave the label's characters intact.
    SecureZero(const_cast<QChar*>(text.constData()),
               static_cast<size_t>(text.size()) * sizeof(QChar));
  }
  label->setText(QString());
}

void Label::SetAutoSizeRoom(Size room) {
  auto_size_room_ = room;
  if (auto_size_) FitToText();
}

}  // namespace pelorin::gui
