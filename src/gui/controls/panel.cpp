/*
 * Wraps a QFrame and a QGroupBox as containers for other controls. A panel's edge is held both in
 * its own field and in the frame's style; the frame's resulting width then decides where the
 * client area begins. The group box keeps no copy of its caption but converts it to and from Qt's
 * title.
 */
#include "gui/controls/panel.h"

#include <QFrame>
#include <QGroupBox>

#include "gui/application/qt_internal.h"

namespace pelorin::gui {

Panel* Panel::Create(Control& parent, PanelEdge edge) {
  return Adopt(parent, std::unique_ptr<Panel>(new Panel(parent, edge)));
}

Panel::Panel(Control& parent, PanelEdge edge)
    : Control(ControlKind::kPanel, &parent, new QFrame(parent.Native())), edge_(edge) {
  Native()->setFocusPolicy(Qt::NoFocus);
  Native()->resize(100, 41);
  SetEdge(edge);
}

void Panel::SetEdge(PanelEdge edge) {
  edge_ = edge;
  auto* frame = static_cast<QFrame*>(Native());
  switch (edge) {
    case PanelEdge::kNone:
      frame->setFrameStyle(QFrame::NoFrame);
      break;
    case PanelEdge::kRaised:
      frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
      frame->setLineWidth(1);
      break;
    case PanelEdge::kLowered:
      frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      frame->setLineWidth(1);
      break;
  }
}

// Follows the frame instead of edge_: without an edge the origin is (0, 0), and with a raised or
// lowered edge of line width 1 it is (1, 1).
Point Panel::ClientOrigin() const {
  const int w = static_cast<QFrame*>(Native())->frameWidth();
  return Point{w, w};
}

GroupBox* GroupBox::Create(Control& parent, const std::string& caption) {
  return Adopt(parent, std::unique_ptr<GroupBox>(new GroupBox(parent, caption)));
}

GroupBox::GroupBox(Control& parent, const std::string& caption)
    : Control(ControlKind::kGroupBox, &parent,
              new QGroupBox(detail::ToQt(caption), parent.Native())) {
  Native()->setFocusPolicy(Qt::NoFocus);
  Native()->resize(185, 105);
}

std::string GroupBox::Text() const {
  return detail::FromQt(static_cast<QGroupBox*>(Native())->title());
}

void GroupBox::SetText(const std::string& caption) {
  static_cast<QGroupBox*>(Native())->setTitle(detail::ToQt(caption));
}

}  // namespace pelorin::gui
