#pragma once

#include <functional>

#include "gui/controls/control.h"
#include "platform/text_time/date_time.h"

namespace pelorin {

// What a date-time picker keeps besides its control.
struct TDateTimePickerData {
  // The last date-time set or read.
  TDateTime DateTime = 0;
  // The picker holds a date (with the "none" check box: the box is ticked).
  bool Checked = false;
  std::function<void(gui::Control&)> OnCloseUp;
  std::function<void(gui::Control&)> OnDropDown;
  // Kept for the callers that set them; this platform's picker never asks for them.
  std::function<void(gui::Control&)> OnUserString;
  std::function<void(gui::Control&)> OnFormat;
  std::function<void(gui::Control&)> OnFormatQuery;
};

// A date (or time) field with a drop-down calendar or arrows, optionally with a check box that
// says whether it holds a date at all. OnChange runs after every change by the user and after
// every SetDateTime and SetChecked.
class TDateTimePicker : public gui::Control {
 public:
  struct Options {
    bool up_down = false;        // arrows instead of a drop-down calendar
    bool long_date = false;      // the long date format
    bool time = false;           // a time instead of a date
    bool show_none = false;      // a check box: the field may hold no date
    bool app_can_parse = false;  // the text may be typed freely
    bool right_align = false;    // the calendar drops down at the right edge
  };
  static TDateTimePicker* Create(gui::Control& parent, const Options& options);

  bool GetChecked();
  void SetChecked(bool checked);
  // 0 when the picker holds no date.
  TDateTime GetDateTime();
  void SetDateTime(TDateTime value);
  TDateTimePickerData& Data() { return data_; }

 private:
  TDateTimePicker(gui::Control& parent, const Options& options);
  bool HoldsDate() const;
  void Changed();
  Options options_;
  TDateTimePickerData data_;
};

inline TDateTimePicker* NewDateTimePicker(gui::Control& parent,
                                          const TDateTimePicker::Options& options) {
  return TDateTimePicker::Create(parent, options);
}

}  // namespace pelorin
