#pragma once

#include "gui/controls/control.h"

namespace pelorin::gui {

// A bar that shows how far an operation has come: position within 0..maximum.
class ProgressBar : public Control {
 public:
  static ProgressBar* Create(Control& parent);
  int Position() const;
  void SetPosition(int position);
  int Maximum() const;
  void SetMaximum(int maximum);

 private:
  explicit ProgressBar(Control& parent);
};

inline ProgressBar* NewProgressBar(Control& parent) { return ProgressBar::Create(parent); }

}  // namespace pelorin::gui
