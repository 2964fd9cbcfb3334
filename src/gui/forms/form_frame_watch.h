#pragma once

#include <functional>
#include <memory>

#include "gui/controls/control.h"

namespace pelorin::gui {

class Form;

// What a form's frame does that its handlers do not report: it was moved or resized (by the
// user, the window manager or code), or the form was activated.
struct FormFrameHandlers {
  std::function<void(Form&)> on_moved_or_resized;
  std::function<void(Form&)> on_activated;
};

// Watches a form's frame. Owned by the form.
class FormFrameWatch : public Component {
 public:
  FormFrameWatch(Form& form, FormFrameHandlers handlers);
  ~FormFrameWatch() override;
  FormFrameWatch(const FormFrameWatch&) = delete;
  FormFrameWatch& operator=(const FormFrameWatch&) = delete;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A watch owned by the form.
FormFrameWatch* WatchFormFrame(Form& form, FormFrameHandlers handlers);

}  // namespace pelorin::gui
