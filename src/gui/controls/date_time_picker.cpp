#include "gui/controls/date_time_picker.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QChildEvent>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>

#include "gui/application/qt_internal.h"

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
  // The date part takes input only while the picker holds a date; until then the focus that
  // reaches the picker goes to its check box, where Space switches the date on.
  void SetDateEnabled(bool on) {
    edit_->setEnabled(on);
    if (check_ != nullptr) setFocusProxy(on ? static_cast<QWidget*>(edit_) : check_);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    int left = 0;
    if (check_ != nullptr) {
      const int w = check_->sizeHint().width();
      check_->setGeometry(2, 0, w, height());
      left = w + 4;
    }
    edit_->setGeometry(left, 0, std::max(0, width() - left), height());
    FitText();
  }

 public:
  // The format the picker shows when its text has room; FitText may show a shorter one.
  void SetBaseFormat(const QString& format) {
    base_format_ = format;
    FitText();
  }

 private:
  // The widest text the format gives for a date of the year 2000 (every month, day 28).
  int WidestText(const QString& format, const QFontMetrics& metrics) const {
    int widest = 0;
    const QLocale locale = edit_->locale();
    const bool has_date = format.contains(QLatin1Char('d')) || format.contains(QLatin1Char('M'));
    const bool has_time = format.contains(QLatin1Char('h')) || format.contains(QLatin1Char('H'));
    const QTime time(has_time ? 23 : 0, 58, 58);
    for (int month = 1; month <= (has_date ? 12 : 1); ++month) {
      widest = std::max(widest, metrics.horizontalAdvance(locale.toString(
                                    QDateTime(QDate(2000, month, 28), time), format)));
    }
    return widest;
  }

  // The locale's date format with numbers for the month and no day name, for a narrow field.
  static QString NumericForm(const QString& format) {
    QString out = format;
    out.replace(QRegularExpression(QStringLiteral("d{3,4}[,.]?\\s*")), QString());
    out.replace(QRegularExpression(QStringLiteral("M{3,4}")), QStringLiteral("MM"));
    static const QRegularExpression kSpaced(QStringLiteral("(\\w)\\s+(\\w)"));
    if (out != format) {
      // "28 12 2000" reads as three numbers; separate them as the short dates do.
      out.replace(kSpaced, QStringLiteral("\\1/\\2"));
      out.replace(kSpaced, QStringLiteral("\\1/\\2"));
    }
    return out.trimmed();
  }

  // Shows the whole text in the field's width: the base format when it fits, else its numeric
  // form, else that form in a smaller font (never below 6 points or 8 pixels).
  void FitText() {
    if (base_format_.isEmpty()) return;
    // The text field of the edit at its new size (the edit lays itself out only when shown).
    QRect field;
    const QRect rect(0, 0, edit_->width(), edit_->height());
    if (edit_->calendarPopup()) {
      QStyleOptionComboBox option;
      option.initFrom(edit_);
      option.rect = rect;
      option.editable = true;
      option.subControls = QStyle::SC_ComboBoxEditField;
      field = edit_->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                             QStyle::SC_ComboBoxEditField, edit_);
    } else {
      QStyleOptionSpinBox option;
      option.initFrom(edit_);
      option.rect = rect;
      option.frame = true;
      option.buttonSymbols = edit_->buttonSymbols();
      option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField |
                           QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
      field = edit_->style()->subControlRect(QStyle::CC_SpinBox, &option,
                                             QStyle::SC_SpinBoxEditField, edit_);
    }
    // The line edit's inner margin (two pixels a side) and its cursor.
    const int room = field.width() - 5;
    QFont font = edit_->parentWidget() != nullptr ? edit_->parentWidget()->font() : edit_->font();
    QString format = base_format_;
    if (WidestText(format, QFontMetrics(font)) > room) {
      const QString numeric = NumericForm(base_format_);
      if (!numeric.isEmpty()) format = numeric;
    }
    while (WidestText(format, QFontMetrics(font)) > room) {
      if (font.pointSizeF() > 0) {
        if (font.pointSizeF() <= 6.0) break;
        font.setPointSizeF(font.pointSizeF() - 0.5);
      } else {
        if (font.pixelSize() <= 8) break;
        font.setPixelSize(font.pixelSize() - 1);
      }
    }
    if (edit_->displayFormat() != format) {
      const QSignalBlocker blocker(edit_);
      const QDateTime value = edit_->dateTime();
      edit_->setDisplayFormat(format);
      edit_->setDateTime(value);
    }
    if (edit_->font() != font) edit_->setFont(font);
  }

  QCheckBox* check_ = nullptr;
  QDateTimeEdit* edit_ = nullptr;
  QString base_format_;
};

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
  return TryEncodeDateTime(p, out) ? out : 0;
}

// Shows and hides of the drop-down calendar become the picker's drop-down and close-up events.
class CalendarFilter : public QObject {
 public:
  CalendarFilter(TDateTimePicker* picker, QObject* parent) : QObject(parent), picker_(picker) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
      gui::detail::Guarded([&] {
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

// Puts a CalendarFilter on the edit's calendar pop-up when the edit adds it (its only child
// made after the edit itself was built).
class PopupWatch : public QObject {
 public:
  PopupWatch(TDateTimePicker* picker, QObject* parent) : QObject(parent), picker_(picker) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ChildAdded) {
      QObject* child = static_cast<QChildEvent*>(event)->child();
      auto* popup = qobject_cast<QWidget*>(child);
      if (popup != nullptr && !watched_) {
        watched_ = true;
        popup->installEventFilter(new CalendarFilter(picker_, popup));
      }
    }
    return false;
  }

 private:
  TDateTimePicker* picker_;
  bool watched_ = false;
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
  const QString format =
      options.time
          ? (locale.timeFormat(QLocale::ShortFormat).contains(QLatin1Char('s'))
                 ? locale.timeFormat(QLocale::ShortFormat)
                 : locale.timeFormat(QLocale::LongFormat).remove(QLatin1String(" t")))
          : locale.dateFormat(options.long_date ? QLocale::LongFormat : QLocale::ShortFormat);
  edit->setDisplayFormat(format);
  edit->setCalendarPopup(!options.up_down && !options.time);
  edit->setDateTime(QDateTime::currentDateTime());
  w->setFocusPolicy(Qt::StrongFocus);
  w->resize(186, 21);
  w->SetBaseFormat(format);
  data_.DateTime = FromQDateTime(edit->dateTime());
  data_.Checked = true;
  if (edit->calendarPopup()) {
    // The edit makes its calendar pop-up the first time it drops down (asking for it here would
    // build a calendar for every picker of a window): the pop-up's shows and hides are watched
    // from the moment it is added.
    edit->installEventFilter(new PopupWatch(this, edit));
  }
  QObject::connect(edit, &QDateTimeEdit::dateTimeChanged, edit, [this](const QDateTime& value) {
    gui::detail::Guarded([&] {
      data_.DateTime = FromQDateTime(value);
      data_.Checked = true;
      if (P(this)->check() != nullptr) {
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
        P(this)->SetDateEnabled(on);
        if (on) {
          data_.DateTime = FromQDateTime(P(this)->edit()->dateTime());
        }
        Changed();
      });
    });
  }
}

bool TDateTimePicker::HoldsDate() const {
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
  if (checked) {
    const QSignalBlocker blocker(w->edit());
    w->edit()->setDateTime(ToQDateTime(data_.DateTime));
  }
  if (QCheckBox* check = w->check()) {
    const QSignalBlocker blocker(check);
    check->setChecked(checked);
    w->SetDateEnabled(checked);
  }
  Changed();
}

TDateTime TDateTimePicker::GetDateTime() {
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
    check->setChecked(true);
    w->SetDateEnabled(true);
  }
  Changed();
}

}  // namespace pelorin
