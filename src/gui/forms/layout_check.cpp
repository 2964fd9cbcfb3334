/*
 * Measures a built control tree with Qt's font metrics and gathers one line of text for each
 * layout problem found. FindLayoutProblems polishes the root, then CheckChildren goes down the
 * tree: a visible child is held against its parent's client area, CheckText holds its text against
 * the native widget, and its own children follow. Siblings are compared in pairs after that loop,
 * so the overlaps under a parent come after the lines of the controls below it. The steps share
 * one output vector and read sizes as they are, so the layout must be final before the call.
 */
#include "gui/forms/layout_check.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextLayout>

#include "gui/application/qt_internal.h"
#include "gui/controls/control.h"

namespace pelorin::gui {

namespace {

// An unnamed control is told by its text, so two unnamed controls with the same text read alike in
// the result.
std::string Describe(const Control& c) {
  if (!c.Name().empty()) {
    return c.Name();
  }
  return "control \"" + c.Text() + "\"";
}

// Height the text of a plain-text edit takes at its width.
int MemoTextHeight(QPlainTextEdit* memo) {
  // The document margin lies on both sides, so it comes off the width twice; the height below
  // starts with the same two margins.
  const int width =
      memo->viewport()->width() - 2 * static_cast<int>(memo->document()->documentMargin());
  const QFontMetrics metrics(memo->font());
  int height = 2 * static_cast<int>(memo->document()->documentMargin());
  for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
    // A separate layout for each paragraph leaves the memo's own layout untouched.
    QTextLayout layout(block.text(), memo->font());
    QTextOption option;
    option.setWrapMode(memo->lineWrapMode() == QPlainTextEdit::NoWrap
                           ? QTextOption::NoWrap
                           : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // createLine gives an invalid line once the text is used up. An empty paragraph still yields
    // one line, so blank lines count towards the height.
    while (true) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) {
        break;
      }
      line.setLineWidth(width);
      // Rounding up line by line errs on the large side: three lines of 14.2 count as 45, not 43.
      height += static_cast<int>(std::ceil(line.height()));
    }
    layout.endLayout();
  }
  return height;
}

void CheckText(const Control& c, std::vector<std::string>& out) {
  QWidget* w = c.Native();
  const QFontMetrics metrics(w->font());
  if (auto* label = qobject_cast<QLabel*>(w)) {
    if (label->text().isEmpty()) {
      return;
    }
    QRect need;
    if (label->wordWrap()) {
      // The height of 100000 stands for no limit, so the text wraps at the label's width and shows
      // its full height. Three lines of 15 need 45 and do not fit a label 30 high.
      need = metrics.boundingRect(QRect(0, 0, label->width(), 100000), Qt::TextWordWrap,
                                  label->text());
    } else {
      need = metrics.boundingRect(QRect(0, 0, 100000, 100000), 0, label->text());
    }
    if (need.width() > label->width() || need.height() > label->height()) {
      out.push_back(Describe(c) + ": text needs " + std::to_string(need.width()) + "x" +
                    std::to_string(need.height()) + ", has " + std::to_string(label->width()) +
                    "x" + std::to_string(label->height()));
    }
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    const QSize hint = button->sizeHint();
    QString text = button->text();
    // The ampersand marks the shortcut letter and is not drawn: "&Save" is measured as "Save".
    text.remove(QLatin1Char('&'));
    int need = metrics.horizontalAdvance(text);
    if (qobject_cast<QPushButton*>(w) != nullptr) {
      need += 4;  // the frame of the button
    } else {
      // Check and radio boxes draw an indicator beside the caption, so the style's size hint,
      // which includes it, is the width needed.
      need = hint.width();
    }
    if (need > button->width() || metrics.height() > button->height()) {
      out.push_back(Describe(c) + ": caption needs " + std::to_string(need) + " pixels, has " +
                    std::to_string(button->width()));
    }
  } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
    if (metrics.horizontalAdvance(group->title()) + 16 > group->width()) {
      out.push_back(Describe(c) + ": caption wider than the group");
    }
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
    // With a scroll bar the user can reach the rest of the text, so a memo is measured just when
    // its vertical bar is always off. isVisibleTo also works while the window itself is not shown
    // yet.
    if (memo->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
        memo->isVisibleTo(w->window())) {
      const int need = MemoTextHeight(memo);
      if (need > memo->viewport()->height()) {
        out.push_back(Describe(c) + ": text needs " + std::to_string(need) +
                      " pixels of height, has " + std::to_string(memo->viewport()->height()));
      }
    }
  }
}

void CheckChildren(Control& parent, std::vector<std::string>& out) {
  const Size cs = parent.ClientSize();
  std::vector<Control*> visible;
  for (size_t i = 0; i < parent.ChildCount(); ++i) {
    Control* c = parent.Child(i);
    // Tab pages are not put into `visible`, so pages that share one place do not count as
    // overlapping. A hidden control is skipped with everything in it.
    if (!c->Visible() || c->Kind() == ControlKind::kTabPage) {
      if (c->Visible()) {
        CheckChildren(*c, out);
      }
      continue;
    }
    visible.push_back(c);
    const Rect b = c->Bounds();
    // Touching the edge is allowed: in a client width of 150, a right edge of 150 passes and 151
    // is reported.
    if (b.left < 0 || b.top < 0 || b.right > cs.width || b.bottom > cs.height) {
      out.push_back(Describe(*c) + ": outside its parent (" + std::to_string(b.left) + "," +
                    std::to_string(b.top) + "," + std::to_string(b.right) + "," +
                    std::to_string(b.bottom) + " in " + std::to_string(cs.width) + "x" +
                    std::to_string(cs.height) + ")");
    }
    CheckText(*c, out);
    CheckChildren(*c, out);
  }
  for (size_t i = 0; i < visible.size(); ++i) {
    // Starting at i + 1 takes each pair once and no control with itself.
    for (size_t j = i + 1; j < visible.size(); ++j) {
      const Rect a = visible[i]->Bounds();
      const Rect b = visible[j]->Bounds();
      // The comparisons are strict, so neighbours that share an edge pass: 0 to 50 beside 50 to 90
      // is no overlap.
      const bool overlap =
          a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
      // A control laid over a whole container (panels and group frames) is meant to hold it.
      const bool nested = visible[i]->Kind() == ControlKind::kGroupBox ||
                          visible[j]->Kind() == ControlKind::kGroupBox;
      if (overlap && !nested) {
        out.push_back(Describe(*visible[i]) + " overlaps " + Describe(*visible[j]));
      }
    }
  }
}

}  // namespace

std::vector<std::string> FindLayoutProblems(Control& root) {
  std::vector<std::string> out;
  // Polishing applies the style's fonts, which the measurements below depend on.
  root.Native()->ensurePolished();
  CheckChildren(root, out);
  return out;
}

}  // namespace pelorin::gui
