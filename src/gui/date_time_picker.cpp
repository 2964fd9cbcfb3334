/*
 * Lets the user pick a date or a time in a QDateTimeEdit, with an optional check box that says
 * whether there is a value at all. The widgets hold the live state and data_ mirrors it: signals
 * from the user's edits copy into data_ and report through Changed. The setters go the other way,
 * writing data_ and then the widgets with signals blocked, and call Changed once themselves.
 */
#include "gui/date_time_picker.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLocale>
#include <QResizeEvent>
#include <QSignalBlocker>

#include "gui/qt_internal.h"

namespace pelorin {

namespace {

class PickerWidget : public QWidget {
 public:
  PickerWidget(QWidget* parent, bool show_none) : QWidget(parent) {
    if (show_none) {
      check_ = new QCheckBox(this);
      check_->setFocusPolicy(Qt::StrongFocus);
    }
    edit_ = new QDateTimeEdit(this);
    setFocusProxy(edit_);
  }
  QCheckBox* check() const { return check_; }
  QDateTimeEdit* edit() const { return edit_; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // With a check box 16 pixels wide in a picker of 186, the edit starts at 20 and gets the
    // remaining 166.
    int left = 0;
    if (check_ != nullptr) {
      const int w = check_->sizeHint().width();
      check_->setGeometry(2, 0, w, height());
      left = w + 4;
    }
    edit_->setGeometry(left, 0, std::max(0, width() - left), height());
  }

 private:
  QCheckBox* check_ = nullptr;
  QDateTimeEdit* edit_ = nullptr;
};

// Valid only for a TDateTimePicker's control, whose constructor makes the native widget a
// PickerWidget; the cast itself checks nothing.
PickerWidget* P(const gui::Control* c) { return static_cast<PickerWidget*>(c->Native()); }

QDateTime ToQDateTime(TDateTime value) {
  const DateTimeParts p = DecodeDateTime(value);
  return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.millisecond));
}

TDateTime FromQDateTime(const QDateTime& value) {
  DateTimeParts p;
  p.year = value.date().year();
  p.month = value.date().month();
  p.day = value.date().day();
  p.hour = value.time().hour();
  p.minute = value.time().minute();
  p.second = value.time().second();
  p.millisecond = value.time().msec();
  TDateTime out = 0;
  // A date that cannot be encoded becomes 0, the value GetDateTime also gives for an unchecked
  // picker.
  return TryEncodeDateTime(p, out) ? out : 0;
}

// Shows and hides of the drop-down calendar become the picker's drop-down and close-up events.
class CalendarFilter : public QObject {
 public:
  CalendarFilter(TDateTimePicker* picker, QObject* parent) : QObject(parent), picker_(picker) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
      gui::detail::Guarded([&] {
        // The handlers are looked up when the event comes, so they can be assigned after the
        // picker is made. The event is passed on in either case.
        auto& handler =
            event->type() == QEvent::Show ? picker_->Data().OnDropDown : picker_->Data().OnCloseUp;
        if (handler) {
          handler(*picker_);
        }
      });
    }
    return false;
  }

 private:
  TDateTimePicker* picker_;
};

}  // namespace

TDateTimePicker* TDateTimePicker::Create(gui::Control& parent, const Options& options) {
  return Adopt(parent, std::unique_ptr<TDateTimePicker>(new TDateTimePicker(parent, options)));
}

TDateTimePicker::TDateTimePicker(gui::Control& parent, const Options& options)
    : gui::Control(gui::ControlKind::kDateTimePicker, &parent,
                   new PickerWidget(parent.Native(), options.show_none)),
      options_(options) {
  PickerWidget* w = P(this);
  QDateTimeEdit* edit = w->edit();
  const QLocale locale;
  // The time is to show seconds. Where the short format has none, such as "HH:mm", the long one is
  // taken without its time zone: "HH:mm:ss t" becomes "HH:mm:ss".
  if (options.time) {
    edit->setDisplayFormat(
        locale.timeFormat(QLocale::ShortFormat).contains(QLatin1Char('s'))
            ? locale.timeFormat(QLocale::ShortFormat)
            : locale.timeFormat(QLocale::LongFormat).remove(QLatin1String(" t")));
  } else {
    edit->setDisplayFormat(
        locale.dateFormat(options.long_date ? QLocale::LongFormat : QLocale::ShortFormat));
  }
  edit->setCalendarPopup(!options.up_down && !options.time);
  // Set before the signals are connected below, so creating a picker does not run Changed.
  edit->setDateTime(QDateTime::currentDateTime());
  w->setFocusPolicy(Qt::StrongFocus);
  w->resize(186, 21);
  data_.DateTime = FromQDateTime(edit->dateTime());
  data_.Checked = true;
  // The edit has a calendar widget only in popup mode, so a time picker or one with up and down
  // arrows sends no drop-down events. The filter belongs to the edit and is deleted with it.
  if (edit->calendarPopup() && edit->calendarWidget() != nullptr) {
    edit->calendarWidget()->installEventFilter(new CalendarFilter(this, edit));
  }
  QObject::connect(edit, &QDateTimeEdit::dateTimeChanged, edit, [this](const QDateTime& value) {
    gui::detail::Guarded([&] {
      data_.DateTime = FromQDateTime(value);
      data_.Checked = true;
      if (P(this)->check() != nullptr) {
        // Without the blocker the toggled handler would run as well and report the same edit
        // twice.
        const QSignalBlocker blocker(P(this)->check());
        P(this)->check()->setChecked(true);
      }
      Changed();
    });
  });
  if (QCheckBox* check = w->check()) {
    check->setChecked(true);
    QObject::connect(check, &QCheckBox::toggled, check, [this](bool on) {
      gui::detail::Guarded([&] {
        data_.Checked = on;
        P(this)->edit()->setEnabled(on);
        // The edit keeps its value while disabled, so checking the box again brings back the date
        // it showed before.
        if (on) {
          data_.DateTime = FromQDateTime(P(this)->edit()->dateTime());
        }
        Changed();
      });
    });
  }
}

bool TDateTimePicker::HoldsDate() const {
  // A picker without a check box counts as holding a date.
  return P(this)->check() == nullptr || P(this)->check()->isChecked();
}

void TDateTimePicker::Changed() {
  if (OnChange) {
    OnChange(*this);
  }
}

bool TDateTimePicker::GetChecked() {
  data_.Checked = HoldsDate();
  return data_.Checked;
}

void TDateTimePicker::SetChecked(bool checked) {
  data_.Checked = checked;
  PickerWidget* w = P(this);
  // Unchecking leaves the edit's date alone. Checking writes the stored one back into it.
  if (checked) {
    const QSignalBlocker blocker(w->edit());
    w->edit()->setDateTime(ToQDateTime(data_.DateTime));
  }
  if (QCheckBox* check = w->check()) {
    const QSignalBlocker blocker(check);
    check->setChecked(checked);
    // The blocked toggled signal would have done this, so it is done by hand.
    w->edit()->setEnabled(checked);
  }
  Changed();
}

TDateTime TDateTimePicker::GetDateTime() {
  // Returns before data_ is touched, so the stored date outlasts the time the box is unchecked.
  if (!HoldsDate()) {
    return 0;
  }
  data_.DateTime = FromQDateTime(P(this)->edit()->dateTime());
  return data_.DateTime;
}

void TDateTimePicker::SetDateTime(TDateTime value) {
  data_.DateTime = value;
  data_.Checked = true;
  PickerWidget* w = P(this);
  {
    const QSignalBlocker blocker(w->edit());
    w->edit()->setDateTime(ToQDateTime(value));
  }
  if (QCheckBox* check = w->check()) {
    const QSignalBlocker blocker(check);
    // Giving a date also checks the box, or GetDateTime would answer 0 right after it.
    check->setChecked(true);
    w->edit()->setEnabled(true);
  }
  Changed();
}

}  // namespace pelorin
