/*
 * Wraps Qt's push button, check box and radio button as controls. Caption and check state live in
 * the Qt widget and are read from it on demand; only a button's modal result is kept beside it.
 * The constructors connect the widget's signals to OnClick and OnChange and run the handlers
 * inside detail::Guarded. The widget is also the context object of its connections, so they end
 * with it.
 */
#include "gui/controls/button.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include "gui/application/qt_internal.h"
#include "gui/forms/form.h"

namespace pelorin::gui {

// The constructor is private, which rules out std::make_unique. Ownership moves into Adopt and the
// caller gets a plain pointer that it must not delete.
Button* Button::Create(Control& parent, const std::string& caption) {
  return Adopt(parent, std::unique_ptr<Button>(new Button(parent, caption)));
}

Button::Button(Control& parent, const std::string& caption)
    : Control(ControlKind::kButton, &parent,
              new QPushButton(detail::ToQt(caption), parent.Native())) {
  auto* button = static_cast<QPushButton*>(Native());
  // In a QDialog, Enter then presses the button that has the focus.
  button->setAutoDefault(true);
  QObject::connect(button, &QPushButton::clicked, button, [this] {
    detail::Guarded([this] {
      if (OnClick) {
        OnClick(*this);
      }
      // Read only after OnClick has returned, so the handler can still choose the result for this
      // very click, or set 0 to keep the form running. An exception that leaves OnClick skips this
      // step.
      if (modal_result_ != 0) {
        if (Form* form = ParentForm()) {
          form->SetModalResult(modal_result_);
        }
      }
    });
  });
}

std::string Button::Text() const {
  return detail::FromQt(static_cast<QPushButton*>(Native())->text());
}

void Button::SetText(const std::string& caption) {
  static_cast<QPushButton*>(Native())->setText(detail::ToQt(caption));
}

void Button::Click() { static_cast<QPushButton*>(Native())->click(); }

CheckBox* CheckBox::Create(Control& parent, const std::string& caption) {
  return Adopt(parent, std::unique_ptr<CheckBox>(new CheckBox(parent, caption)));
}

CheckBox::CheckBox(Control& parent, const std::string& caption)
    : Control(ControlKind::kCheckBox, &parent,
              new QCheckBox(detail::ToQt(caption), parent.Native())) {
  auto* box = static_cast<QCheckBox*>(Native());
  QObject::connect(box, &QCheckBox::clicked, box, [this] {
    detail::Guarded([this] {
      if (OnClick) {
        OnClick(*this);
      }
    });
  });
  // SetChecked emits toggled but not clicked, so a change made by code reaches OnChange alone.
  // When a click causes both signals, toggled comes first and OnChange runs before OnClick.
  QObject::connect(box, &QCheckBox::toggled, box, [this] {
    detail::Guarded([this] {
      if (OnChange) {
        OnChange(*this);
      }
    });
  });
}

std::string CheckBox::Text() const {
  return detail::FromQt(static_cast<QCheckBox*>(Native())->text());
}

void CheckBox::SetText(const std::string& caption) {
  static_cast<QCheckBox*>(Native())->setText(detail::ToQt(caption));
}

// Also true in the indeterminate state, because Qt treats everything but Unchecked as checked;
// State tells the two apart.
bool CheckBox::Checked() const { return static_cast<QCheckBox*>(Native())->isChecked(); }

void CheckBox::SetChecked(bool checked) { static_cast<QCheckBox*>(Native())->setChecked(checked); }

void CheckBox::Click() { static_cast<QCheckBox*>(Native())->click(); }

void CheckBox::SetAllowGrayed(bool on) { static_cast<QCheckBox*>(Native())->setTristate(on); }

bool CheckBox::AllowGrayed() const { return static_cast<QCheckBox*>(Native())->isTristate(); }

int CheckBox::State() const {
  switch (static_cast<QCheckBox*>(Native())->checkState()) {
    case Qt::Checked:
      return 1;
    case Qt::PartiallyChecked:
      return 2;
    default:
      return 0;
  }
}

// Values other than 1 and 2 clear the box. Setting 2 also makes the box three-state, and a later 0
// or 1 leaves it so.
void CheckBox::SetState(int state) {
  auto* box = static_cast<QCheckBox*>(Native());
  if (state == 2) {
    box->setTristate(true);
    box->setCheckState(Qt::PartiallyChecked);
  } else {
    box->setCheckState(state == 1 ? Qt::Checked : Qt::Unchecked);
  }
}

RadioButton* RadioButton::Create(Control& parent, const std::string& caption) {
  return Adopt(parent, std::unique_ptr<RadioButton>(new RadioButton(parent, caption)));
}

RadioButton::RadioButton(Control& parent, const std::string& caption)
    : Control(ControlKind::kRadioButton, &parent,
              new QRadioButton(detail::ToQt(caption), parent.Native())) {
  auto* radio = static_cast<QRadioButton*>(Native());
  QObject::connect(radio, &QRadioButton::clicked, radio, [this] {
    detail::Guarded([this] {
      if (OnClick) {
        OnClick(*this);
      }
    });
  });
  // Choosing one button of a group unchecks another, and both emit toggled. A handler shared by
  // the group must ask Checked to find the one now chosen.
  QObject::connect(radio, &QRadioButton::toggled, radio, [this] {
    detail::Guarded([this] {
      if (OnChange) {
        OnChange(*this);
      }
    });
  });
}

std::string RadioButton::Text() const {
  return detail::FromQt(static_cast<QRadioButton*>(Native())->text());
}

void RadioButton::SetText(const std::string& caption) {
  static_cast<QRadioButton*>(Native())->setText(detail::ToQt(caption));
}

bool RadioButton::Checked() const { return static_cast<QRadioButton*>(Native())->isChecked(); }

// Passing false to the checked button of a group of several has no effect in Qt; check another
// button instead.
void RadioButton::SetChecked(bool checked) {
  static_cast<QRadioButton*>(Native())->setChecked(checked);
}

void RadioButton::Click() { static_cast<QRadioButton*>(Native())->click(); }

}  // namespace pelorin::gui
