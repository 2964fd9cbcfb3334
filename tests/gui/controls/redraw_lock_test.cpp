// A control hidden while its repainting is stopped leaves no picture of itself behind: once the
// lock ends, its parent paints the place it had again.
#include "gui/controls/redraw_lock.h"

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

#include "gui/controls/panel.h"
#include "gui/forms/form.h"
#include "gui/support/gui_test_support.h"

namespace pelorin::gui {
namespace {

using testing::GuiTest;

// The regions a widget is asked to paint.
class PaintWatch : public QObject {
 public:
  QRegion painted;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
    return false;
  }
};

class RedrawLockTest : public GuiTest {};

TEST_F(RedrawLockTest, AControlHiddenUnderTheLockHasItsPlacePaintedAgain) {
  auto form = NewForm(nullptr, "Redraw");
  form->SetClientSize(300, 200);
  Panel* panel = Panel::Create(*form);
  panel->SetBounds(20, 20, 120, 80);
  form->Show();
  App().ProcessMessages();
  QWidget* parent = panel->Native()->parentWidget();
  ASSERT_NE(parent, nullptr);
  const QRect place = panel->Native()->geometry();

  PaintWatch watch;
  parent->installEventFilter(&watch);
  {
    RedrawLock lock(*panel, true);
    panel->Hide();
  }
  for (int pass = 0; pass < 50 && !watch.painted.contains(place); ++pass) {
    App().ProcessMessages();
  }
  parent->removeEventFilter(&watch);
  EXPECT_TRUE(watch.painted.contains(place)) << "the panel's place was not painted again";
}

}  // namespace
}  // namespace pelorin::gui
