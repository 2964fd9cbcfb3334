#pragma once

#include <string>

#include "gui/controls/control.h"

namespace pelorin::gui {

enum class TextAlign { kLeft, kCenter, kRight };

// A static text. An auto-sized label takes the size of its text whenever the text or the font
// changes; a word-wrapping one breaks its text into lines within its width.
class Label : public Control {
 public:
  static Label* Create(Control& parent, const std::string& text);
  std::string Text() const override;
  void SetText(const std::string& text) override;
  void SetAutoSize(bool on);
  bool AutoSize() const { return auto_size_; }
  void SetWordWrap(bool on);
  bool WordWrap() const;
  void SetTextAlign(TextAlign align);
  TextAlign GetTextAlign() const { return text_align_; }
  void SetVerticalCenter(bool on);
  void SetTransparent(bool on);
  // Sizes the label to its text now (the width kept for a word-wrapping label).
  void FitToText();
  // The room an auto-sized label keeps around its text, added to the text's size (for a label
  // that paints its text inset, as a report cell does); none when made.
  void SetAutoSizeRoom(Size room);
  // Overwrites the text in the label's own memory, then empties it. A label drawn by its owner
  // (DrawnByOwner: a report cell, which shows one value after the other) does so each time its
  // text is replaced, and hands out its text without leaving copies in Qt's memory.
  void WipeText();

 private:
  Label(Control& parent, const std::string& text);
  void UpdateAlignment();
  bool auto_size_ = false;
  TextAlign text_align_ = TextAlign::kLeft;
  bool vertical_center_ = false;
  Size auto_size_room_;
};

inline Label* NewLabel(Control& parent, const std::string& text) {
  return Label::Create(parent, text);
}
// A word-wrapping label.
inline Label* NewWordWrapLabel(Control& parent, const std::string& text) {
  Label* label = Label::Create(parent, text);
  label->SetWordWrap(true);
  return label;
}

}  // namespace pelorin::gui
