/*
 * Sets a form's smallest and largest size, raising `most` where it is below `least`: least 300
 * with most 200 gives 300.
 */
#include "gui/forms/form_size_limits.h"

#include <QWidget>
#include <algorithm>

#include "gui/forms/form.h"

namespace pelorin::gui {

void SetFormClientSizeLimits(Form& form, Size least, Size most) {
  most = {std::max(most.width, least.width), std::max(most.height, least.height)};
  form.SetMinSize(least);
  form.Native()->setMaximumSize(std::min(most.width, kNoSizeLimit),
                                std::min(most.height, kNoSizeLimit));
}

}  // namespace pelorin::gui
