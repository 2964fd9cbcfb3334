#pragma once

#include "gui/drawing/geometry.h"

namespace pelorin::gui {

class Form;

// No limit on that side.
inline constexpr int kNoSizeLimit = 16777215;

// The client sizes a resizable form may take, by the user or by code: at least `least`, at
// most `most`. Equal least and most heights fix the height while the width stays free.
void SetFormClientSizeLimits(Form& form, Size least, Size most);

}  // namespace pelorin::gui
