/*
 * Draws a combo box frame through the Qt style and leaves both the field's content and the
 * drop-down to the program's handlers. The Qt combo box holds no items here; it supplies the look,
 * the focus and the mouse and keyboard triggers for opening.
 */
#include "gui/controls/image_combo_box.h"

#include <QComboBox>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "gui/application/qt_internal.h"

namespace pelorin::gui {

namespace {

class ImageComboWidget : public QComboBox {
 public:
  ImageComboWidget(QWidget* parent, ImageComboBox* box) : QComboBox(parent), box_(box) {}

  // The base class is not called, so Qt's own list never opens. User and program both go through
  // DropDown and its check for a disabled box.
  void showPopup() override { box_->DropDown(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    // Draws the frame and arrow only; the inside of the field is left to OnDrawItem.
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    Canvas canvas(painter);
    ImageComboBox::ItemState state;
    state.focused = hasFocus();
    // There is no list to select from, so the field counts as selected while it has the focus.
    state.selected = hasFocus();
    state.enabled = isEnabled();
    detail::Guarded([&] {
      if (box_->OnDrawItem) {
        box_->OnDrawItem(*box_, canvas, detail::FromQt(field), state);
      }
    });
  }

 private:
  ImageComboBox* box_;
};

}  // namespace

ImageComboBox* ImageComboBox::Create(Control& parent) {
  return Adopt(parent, std::unique_ptr<ImageComboBox>(new ImageComboBox(parent)));
}

ImageComboBox::ImageComboBox(Control& parent)
    : Control(ControlKind::kComboBox, &parent, new ImageComboWidget(parent.Native(), this)) {
  Native()->resize(45, 21);
  Native()->setFocusPolicy(Qt::StrongFocus);
}

void ImageComboBox::DropDown() {
  if (!Native()->isEnabled()) {
    return;
  }
  detail::Guarded([this] {
    if (OnDropDown) {
      OnDropDown(*this);
    }
  });
}

void ImageComboBox::Invalidate() { Native()->update(); }

}  // namespace pelorin::gui
