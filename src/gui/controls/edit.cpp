/*
 * Puts a single-line and a multi-line text control on top of Qt's QLineEdit and QPlainTextEdit.
 * The Qt widget is handed to the base class on construction; the methods fetch it with Native()
 * and cast it back, so text, limits and display modes live in the widget alone. Strings pass
 * through detail::ToQt and detail::FromQt on the way in and out. Changes come back through Qt's
 * textChanged, which runs OnChange, if set, inside detail::Guarded.
 */
#include "gui/controls/edit.h"

#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTextDocument>

#include "gui/application/qt_internal.h"

namespace pelorin::gui {

namespace {

// A multi-line edit that leaves Return to the dialog unless it wants it, and Escape always.
class MemoWidget : public QPlainTextEdit {
 public:
  MemoWidget(QWidget* parent, const Memo* memo) : QPlainTextEdit(parent), memo_(memo) {}

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    // Modifiers are not looked at, so Shift+Return leaves the memo too when it does not want
    // Return. ignore() makes Qt offer the key to the parent widget, which is how the dialog gets
    // it.
    if (e->key() == Qt::Key_Escape ||
        ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !memo_->WantReturn())) {
      e->ignore();
      return;
    }
    QPlainTextEdit::keyPressEvent(e);
  }

 private:
  // Asked at each key press, so SetWantReturn takes effect at once. The constructor may only store
  // it, since the Memo is still being built then.
  const Memo* memo_;
};

}  // namespace

Edit* Edit::Create(Control& parent, const std::string& text) {
  return Adopt(parent, std::unique_ptr<Edit>(new Edit(parent, text)));
}

Edit::Edit(Control& parent, const std::string& text)
    : Edit(parent, new QLineEdit(parent.Native())) {
  // The delegated constructor has already connected textChanged, but no caller can have set
  // OnChange yet, so the initial text reaches no handler.
  static_cast<QLineEdit*>(Native())->setText(detail::ToQt(text));
}

// line_edit must really be a QLineEdit: the casts are static and check nothing.
Edit::Edit(Control& parent, QWidget* line_edit) : EditBase(ControlKind::kEdit, parent, line_edit) {
  auto* edit = static_cast<QLineEdit*>(Native());
  edit->resize(100, 21);
  QObject::connect(edit, &QLineEdit::textChanged, edit, [this] {
    detail::Guarded([this] {
      if (OnChange) {
        OnChange(*this);
      }
    });
  });
}

std::string Edit::Text() const { return detail::FromQt(static_cast<QLineEdit*>(Native())->text()); }

void Edit::SetText(const std::string& text) {
  static_cast<QLineEdit*>(Native())->setText(detail::ToQt(text));
}

bool Edit::ReadOnly() const { return static_cast<QLineEdit*>(Native())->isReadOnly(); }

void Edit::SetReadOnly(bool read_only) {
  static_cast<QLineEdit*>(Native())->setReadOnly(read_only);
}

void Edit::SelectAll() { static_cast<QLineEdit*>(Native())->selectAll(); }

void Edit::SetMaxLength(int length) {
  // 32767 is QLineEdit's own default and stands for no limit, so 0 and negative lengths restore
  // it. MaxLength maps it back: after SetMaxLength(-5) it returns 0, after SetMaxLength(10) it
  // returns 10.
  static_cast<QLineEdit*>(Native())->setMaxLength(length > 0 ? length : 32767);
}

int Edit::MaxLength() const {
  const int n = static_cast<QLineEdit*>(Native())->maxLength();
  return n == 32767 ? 0 : n;
}

void Edit::SetPassword(bool on) {
  static_cast<QLineEdit*>(Native())->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
}

bool Edit::Password() const {
  return static_cast<QLineEdit*>(Native())->echoMode() == QLineEdit::Password;
}

void Edit::SetNumbersOnly(bool on) {
  auto* edit = static_cast<QLineEdit*>(Native());
  if (on) {
    // The pattern must match the whole text: "007" and an empty field pass, "12a" does not. The
    // edit is the validator's parent and deletes it, because setValidator takes no ownership.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  } else {
    edit->setValidator(nullptr);
  }
}

void Edit::SetInputMask(const std::string& mask) {
  static_cast<QLineEdit*>(Native())->setInputMask(detail::ToQt(mask));
}

void Edit::SetBorder(bool on) { static_cast<QLineEdit*>(Native())->setFrame(on); }

Memo* Memo::Create(Control& parent, const std::string& text) {
  return Adopt(parent, std::unique_ptr<Memo>(new Memo(parent, text)));
}

Memo::Memo(Control& parent, const std::string& text)
    : EditBase(ControlKind::kMemo, parent, new MemoWidget(parent.Native(), this)) {
  auto* memo = static_cast<QPlainTextEdit*>(Native());
  memo->setPlainText(detail::ToQt(text));
  // Tab moves the focus on instead of entering a tab character.
  memo->setTabChangesFocus(true);
  memo->resize(185, 72);
  QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [this] {
    detail::Guarded([this] {
      if (OnChange) {
        OnChange(*this);
      }
    });
  });
}

std::string Memo::Text() const {
  return detail::FromQt(static_cast<QPlainTextEdit*>(Native())->toPlainText());
}

void Memo::SetText(const std::string& text) {
  static_cast<QPlainTextEdit*>(Native())->setPlainText(detail::ToQt(text));
}

bool Memo::ReadOnly() const { return static_cast<QPlainTextEdit*>(Native())->isReadOnly(); }

void Memo::SetReadOnly(bool read_only) {
  static_cast<QPlainTextEdit*>(Native())->setReadOnly(read_only);
}

void Memo::SelectAll() { static_cast<QPlainTextEdit*>(Native())->selectAll(); }

void Memo::SetWordWrap(bool on) {
  static_cast<QPlainTextEdit*>(Native())->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth
                                                             : QPlainTextEdit::NoWrap);
}

void Memo::SetScrollBars(bool horizontal, bool vertical) {
  auto* memo = static_cast<QPlainTextEdit*>(Native());
  // True only allows a bar; it appears once the text overflows.
  memo->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  memo->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void Memo::SetBorder(bool on) {
  static_cast<QPlainTextEdit*>(Native())->setFrameShape(on ? QFrame::StyledPanel : QFrame::NoFrame);
}

void Memo::SetTextMargin(int pixels) {
  auto* memo = static_cast<QPlainTextEdit*>(Native());
  memo->document()->setDocumentMargin(pixels);
  memo->setContentsMargins(0, 0, 0, 0);
}

}  // namespace pelorin::gui
