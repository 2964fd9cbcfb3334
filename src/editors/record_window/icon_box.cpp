/*
 * Maps icon numbers to images of the shared list and builds the combo box that paints the current
 * one. The box keeps no icon of its own: painting asks the two callbacks it was given, so a
 * changed icon appears once the box is repainted. Opening the box only posts a message to the
 * form, whose handler does the picking.
 */
#include "editors/record_window/icon_box.h"

#include "database/file/pwd_base.h"
#include "editors/record_window/record_window.h"
#include "gui/application/messages.h"
#include "gui/controls/image_combo_box.h"
#include "gui/drawing/canvas.h"
#include "gui/drawing/color.h"
#include "gui/drawing/image_list.h"
#include "gui/forms/form.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"

namespace pelorin {

int32_t IconImageIndex(int32_t icon, TIconOwner owner, int32_t custom_base) {
  if (icon == 0 && owner == TIconOwner::kFolder) return 1;
  if (icon == 0) icon = 1;
  const int32_t image = gui::FirstRecordIconIndex + icon - 1;
  // Custom images follow the built-in ones without a gap: an index equal to BuiltInIconCount
  // becomes custom_base, the next one custom_base + 1.
  if (image >= gui::BuiltInIconCount) return custom_base + (image - gui::BuiltInIconCount);
  return image;
}

gui::ImageComboBox* NewIconBox(gui::Control& parent, int left, int top, TIconOwner owner,
                               std::function<int32_t()> icon, std::function<TPwdBase*()> database) {
  gui::ImageComboBox* box = gui::NewImageComboBox(parent);
  box->SetBounds(left, top, 45, 21);
  box->SetColor(gui::kColorWindow);
  // The callbacks are captured by copy because the box outlives this call; whatever they refer to
  // must live as long as the box.
  box->OnDrawItem = [owner, icon, database](gui::ImageComboBox& b, gui::Canvas& canvas,
                                            const gui::Rect& rect,
                                            const gui::ImageComboBox::ItemState& state) {
    canvas.FillRect(rect, state.selected ? gui::kColorHighlight
                                         : (b.Enabled() ? gui::kColorWindow : gui::kColorBtnFace));
    gui::ShellServices* shell = gui::Services().shell;
    gui::ImageList* images = shell != nullptr ? shell->AppImages() : nullptr;
    if (images != nullptr) {
      TPwdBase* base = database();
      const int32_t image =
          IconImageIndex(icon(), owner, base != nullptr ? base->CustomIconBase() : 0);
      const gui::Image picture = images->Get(image);
      if (!picture.IsNull()) {
        // Centres the 16 x 16 picture; in a 45 x 21 rectangle the offsets are 14 and 2.
        const int x = rect.left + (rect.Width() - 16) / 2;
        const int y = rect.top + (rect.Height() - 16) / 2;
        canvas.DrawImageScaled(gui::Rect::FromBounds(x, y, 16, 16), picture);
      }
    }
    if (state.focused) canvas.FrameRect(rect, gui::kColorHighlightText);
  };
  box->OnDropDown = [](gui::ImageComboBox& b) {
    if (gui::Form* form = b.ParentForm()) form->PostMessage(gui::WM_DEFERRED);
  };
  return box;
}

}  // namespace pelorin
