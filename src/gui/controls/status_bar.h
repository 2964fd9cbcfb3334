#pragma once

#include <string>
#include <vector>

#include "gui/controls/control.h"

namespace pelorin::gui {

// A strip of text fields at the bottom of a form. Each field but the last has a width of its
// own; the last takes what is left.
class StatusBar : public Control {
 public:
  static StatusBar* Create(Control& parent, int field_count);
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  std::string FieldText(int index) const;
  void SetFieldText(int index, const std::string& text);
  void SetFieldWidth(int index, int width);
  int FieldWidth(int index) const;

 private:
  StatusBar(Control& parent, int field_count);
  std::vector<QWidget*> fields_;  // QLabel
};

inline StatusBar* NewStatusBar(Control& parent, int field_count) {
  return StatusBar::Create(parent, field_count);
}

}  // namespace pelorin::gui
