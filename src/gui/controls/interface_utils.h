#pragma once

#include <cstdint>

#include "gui/application/application.h"
#include "gui/drawing/color.h"

namespace pelorin {

namespace gui {
class ComboBox;
class EditBase;
class ImageList;
class Label;
class ListBox;
class ToolBar;
}  // namespace gui

// Appends to `dest` one greyed copy of every image of `source` (same size as the source's
// images): each pixel that is not the button-face background becomes a grey between the
// face colour and the pixel's brightness, the rest becomes transparent.
void MakeDisabledImageList(const gui::ImageList& source, gui::ImageList& dest);

// Lightens a dark colour (in larger steps the darker it is) or moves a light one by `amount`;
// when that would leave 0..255 the step goes the other way. System colours are resolved first.
gui::Color AdjustColor(gui::Color color, int amount);

// Every button that is not a separator gets `width` pixels (16 more with a drop-down arrow).
void SetToolbarButtonWidth(gui::ToolBar& toolbar, int width);

// Selects the first item whose data value is `data` (none: the selection is cleared); true when
// one was found.
bool SelectListItemByData(gui::ListBox& list, intptr_t data);
bool SelectListItemByData(gui::ComboBox& list, intptr_t data);

// Measures the label's text word-wrapped within its width, sets its height to the text's height
// plus `margin` and returns how far its bottom edge moved.
int GrowLabelToText(gui::Label& label, int margin);

// Sets or clears the read-only state; a read-only edit with `parent_colour` takes the colour of
// its parent, a writable one the colour of an edit again.
void SetEditReadOnly(gui::EditBase& edit, bool read_only, bool parent_colour);

// Installs the application's message hook (called for every message before it is handled;
// true eats it) and returns the one it replaces, for the caller to put back.
gui::Application::MessageHook SetMessageHook(gui::Application& app,
                                             gui::Application::MessageHook hook);

}  // namespace pelorin
