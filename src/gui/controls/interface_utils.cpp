/*
 * Small helpers over the toolkit's controls and images, each working through the public interface
 * of what it is given. Two of them compute colours pixel by pixel or channel by channel; the
 * others set the width, selection, height or read-only look of a control, or swap a hook. They
 * share no state and can be called in any order.
 */
#include "gui/controls/interface_utils.h"

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <algorithm>

#include "gui/application/qt_internal.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/list_box.h"
#include "gui/controls/tool_bar.h"
#include "gui/controls/wrapped_text_internal.h"
#include "gui/drawing/image_list.h"

namespace pelorin {

void MakeDisabledImageList(const gui::ImageList& source, gui::ImageList& dest) {
  const gui::Color face = gui::ResolveColor(gui::kColorBtnFace);
  const QColor fill(gui::RedOf(face), gui::GreenOf(face), gui::BlueOf(face));
  const gui::Size size = source.ImageSize();
  for (int i = 0; i < source.Count(); ++i) {
    // The image drawn on the face colour, as on a strip filled with it.
    QImage strip(size.width, size.height, QImage::Format_ARGB32);
    strip.fill(fill);
    {
      // The painter's scope ends before the pixels are read below, so drawing on the strip has
      // finished by then.
      QPainter painter(&strip);
      painter.drawImage(QRect(0, 0, size.width, size.height), source.Get(i).Native());
    }
    QImage out(size.width, size.height, QImage::Format_ARGB32);
    const QRgb fill_value = fill.rgb();
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const QRgb p = strip.pixel(x, y);
        // The test is on exact colour, so an image pixel that happens to equal the face colour
        // also turns transparent.
        if (p == fill_value) {
          out.setPixel(x, y, 0);  // masked out: transparent
          continue;
        }
        int g = (11 * qBlue(p) + 59 * qGreen(p) + 30 * qRed(p)) / 100;
        // Contrast shrinks around 127 and the result is lifted by 32: black gives 0 + 30 + 32 =
        // 62, while white gives 255 - 30 + 32 = 257, which the minimum caps at 255.
        g = std::min(255, g + ((g - 127) * (-60)) / 250 + 32);
        out.setPixel(
            x, y, qRgba((fill.red() + g) / 2, (fill.green() + g) / 2, (fill.blue() + g) / 2, 255));
      }
    }
    dest.Add(gui::Image::FromNative(out));
  }
}

gui::Color AdjustColor(gui::Color color, int amount) {
  const gui::Color c = gui::ResolveColor(color);
  const int r = gui::RedOf(c);
  const int g = gui::GreenOf(c);
  const int b = gui::BlueOf(c);
  // Blue counts half, so pure blue (0, 0, 255) has a level of 127 and is treated as dark.
  const int m = std::max({r, g, b / 2});
  // A level of 40 with an amount of 20 gives (88 / 32 + 1) * 20 = 60; from 128 upwards the amount
  // is used as it is.
  int step = m < 128 ? ((128 - m) / 32 + 1) * amount : amount;
  if (m + step < 0 || m + step > 255) {
    step = -amount;
  }
  // The range test above looked at one level for the whole colour, so a single channel can still
  // pass 0 or 255 and is clamped.
  auto channel = [step](int v) { return static_cast<uint8_t>(std::clamp(v + step, 0, 255)); };
  return gui::Rgb(channel(r), channel(g), channel(b));
}

void SetToolbarButtonWidth(gui::ToolBar& toolbar, int width) {
  for (int i = 0; i < toolbar.ButtonCount(); ++i) {
    if (!toolbar.IsSeparator(i)) {
      toolbar.SetButtonWidth(i, width + (toolbar.IsDropDown(i) ? 16 : 0));
    }
  }
}

bool SelectListItemByData(gui::ListBox& list, intptr_t data) {
  for (int i = 0; i < list.Count(); ++i) {
    if (list.ItemData(i) == data) {
      list.SetCurrentIndex(i);
      return true;
    }
  }
  list.SetCurrentIndex(-1);
  return false;
}

bool SelectListItemByData(gui::ComboBox& list, intptr_t data) {
  for (int i = 0; i < list.Count(); ++i) {
    if (list.ItemData(i) == data) {
      list.SetCurrentIndex(i);
      return true;
    }
  }
  list.SetCurrentIndex(-1);
  return false;
}

int GrowLabelToText(gui::Label& label, int margin) {
  const int need = gui::detail::WrappedTextHeight(label.Native()->font(),
                                                  gui::detail::ToQt(label.Text()), label.Width());
  // Read before the height is set, since the result is the difference; it is negative when the
  // label shrinks.
  const int old_height = label.Height();
  label.SetHeight(need + margin);
  return label.Height() - old_height;
}

void SetEditReadOnly(gui::EditBase& edit, bool read_only, bool parent_colour) {
  edit.SetReadOnly(read_only);
  // A read-only edit without a parent or without `parent_colour` matches neither branch and keeps
  // its present colour.
  if (read_only && parent_colour && edit.Parent() != nullptr) {
    const QColor parent = edit.Parent()->Native()->palette().color(QPalette::Window);
    edit.SetColor(gui::detail::FromQColor(parent));
  } else if (!read_only) {
    edit.SetColor(gui::kColorDefault);
  }
}

gui::Application::MessageHook SetMessageHook(gui::Application& app,
                                             gui::Application::MessageHook hook) {
  return app.SetMessageHook(std::move(hook));
}

}  // namespace pelorin
