#pragma once

// The Qt window under a Form (the layer's own sources only).

#include <QCloseEvent>
#include <QDialog>
#include <QResizeEvent>

namespace pelorin::gui {
class Form;
}

namespace pelorin::gui::detail {

class FormWidget : public QDialog {
 public:
  FormWidget();
  void SetForm(Form* form) { form_ = form; }

 protected:
  // Escape: the form decides (its cancel button, or its own handler); nothing closes by itself.
  void reject() override;
  void closeEvent(QCloseEvent* event) override;
  // Places the menu bar above the client area.
  void resizeEvent(QResizeEvent* event) override;
  // Minimise, maximise and restore reach the form's OnWindowStateChange.
  void changeEvent(QEvent* event) override;

 private:
  Form* form_ = nullptr;
};

}  // namespace pelorin::gui::detail
