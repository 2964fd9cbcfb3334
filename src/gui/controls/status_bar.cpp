/*
 * Builds a row of sunken labels in a frame aligned to the bottom and gives access to them by index
 * from 0. The constructor creates the labels and keeps their pointers in fields_, while the bar
 * widget owns them as their Qt parent. An index out of range reads as an empty string or 0, and
 * writes to it do nothing.
 */
#include "gui/controls/status_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

#include "gui/application/qt_internal.h"

namespace pelorin::gui {

namespace {
QLabel* FieldLabel(QWidget* w) { return static_cast<QLabel*>(w); }
}  // namespace

StatusBar* StatusBar::Create(Control& parent, int field_count) {
  return Adopt(parent, std::unique_ptr<StatusBar>(new StatusBar(parent, field_count)));
}

StatusBar::StatusBar(Control& parent, int field_count)
    : Control(ControlKind::kStatusBar, &parent, new QFrame(parent.Native())) {
  QWidget* bar = Native();
  bar->setFocusPolicy(Qt::NoFocus);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(2, 1, 2, 1);
  layout->setSpacing(2);
  // A count of 0 or less still gives one field.
  for (int i = 0; i < std::max(field_count, 1); ++i) {
    auto* field = new QLabel(bar);
    field->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    field->setIndent(2);
    layout->addWidget(field, i + 1 == std::max(field_count, 1) ? 1 : 0);
    fields_.push_back(field);
  }
  bar->resize(200, QFontMetrics(bar->font()).height() + 6);
  SetAlign(Align::kBottom);
}

std::string StatusBar::FieldText(int index) const {
  if (index < 0 || index >= FieldCount()) {
    return {};
  }
  return detail::FromQt(FieldLabel(fields_[static_cast<size_t>(index)])->text());
}

void StatusBar::SetFieldText(int index, const std::string& text) {
  if (index >= 0 && index < FieldCount()) {
    FieldLabel(fields_[static_cast<size_t>(index)])->setText(detail::ToQt(text));
  }
}

void StatusBar::SetFieldWidth(int index, int width) {
  // The last field is refused because it stretches: with 3 fields, 0 and 1 are accepted and 2 is
  // ignored.
  if (index >= 0 && index + 1 < FieldCount()) {
    fields_[static_cast<size_t>(index)]->setFixedWidth(width);
  }
}

int StatusBar::FieldWidth(int index) const {
  if (index < 0 || index >= FieldCount()) {
    return 0;
  }
  return fields_[static_cast<size_t>(index)]->width();
}

}  // namespace pelorin::gui
