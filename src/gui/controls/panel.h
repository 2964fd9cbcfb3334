#pragma once

#include <string>

#include "gui/controls/control.h"

namespace pelorin::gui {

enum class PanelEdge { kNone, kRaised, kLowered };

// A container for other controls, with an optional raised or lowered edge. The children are
// placed inside the edge.
class Panel : public Control {
 public:
  static Panel* Create(Control& parent, PanelEdge edge = PanelEdge::kNone);
  void SetEdge(PanelEdge edge);
  PanelEdge Edge() const { return edge_; }

 protected:
  Point ClientOrigin() const override;

 private:
  Panel(Control& parent, PanelEdge edge);
  PanelEdge edge_;
};

// A frame with a caption around a group of controls (radio buttons in it form one group).
class GroupBox : public Control {
 public:
  static GroupBox* Create(Control& parent, const std::string& caption);
  std::string Text() const override;
  void SetText(const std::string& caption) override;

 private:
  GroupBox(Control& parent, const std::string& caption);
};

inline Panel* NewPanel(Control& parent, PanelEdge edge = PanelEdge::kNone) {
  return Panel::Create(parent, edge);
}
inline GroupBox* NewGroupBox(Control& parent, const std::string& caption) {
  return GroupBox::Create(parent, caption);
}

}  // namespace pelorin::gui
