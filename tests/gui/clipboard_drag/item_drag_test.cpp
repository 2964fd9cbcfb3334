// Drags of the program's own items (the control keeps the mouse and the keys until the
// release) and files dropped from other programs through Qt's drop events.
#include "gui/clipboard_drag/item_drag.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeView>
#include <QUrl>
#include <string>
#include <vector>

#include "gui/clipboard_drag/drag_drop.h"
#include "gui/controls/list_view.h"
#include "gui/forms/form.h"
#include "gui/support/gui_test_support.h"

namespace pelorin::gui {
namespace {

// Shows a list of three rows whose drag callbacks write to events_, so that a test can read the
// course of a drag as an ordered log. Events go out through sendEvent, which runs the handlers
// before it returns, so the log can be checked right after each helper.
class ItemDragTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    testing::GuiTest::SetUp();
    form_ = NewForm(nullptr, "Drop");
    form_->SetSize(400, 300);
    list_ = NewListView(*form_, ListViewStyle::kReport, false, true);
    list_->SetBounds(0, 0, 400, 300);
    list_->AddColumn("Title", 200);
    for (const char* text : {"one", "two", "three"}) list_->AddItem(text);
    form_->Show();
    SetItemDragSource(
        *list_,
        {.OnBegin =
             [this](Point press) {
               // The point is where the button went down, not where the pointer was when the drag
               // began, so the row logged is the one picked up.
               events_.push_back("begin row " + std::to_string(list_->RowAt(press)));
               return begin_;
             },
         .OnDragOver =
             [this](Point at, bool&) {
               // This point is in screen coordinates; GlobalText builds the matching entry.
               events_.push_back("over " + std::to_string(at.x) + "," + std::to_string(at.y));
               return DragFeedback::kMove;
             },
         .OnDrop = [this] { events_.push_back("drop"); },
         .OnCancel = [this] { events_.push_back("cancel"); }});
  }
  void TearDown() override {
    // As a member, the form would otherwise live until the fixture's destructor, which runs after
    // the base class's TearDown.
    form_.reset();
    testing::GuiTest::TearDown();
  }
  // An item view receives its mouse events on the viewport, not on the view itself; Key sends to
  // the view instead.
  QWidget* Viewport() { return static_cast<QTreeView*>(list_->Native())->viewport(); }
  QPoint RowPoint(int row) {
    auto* view = static_cast<QTreeView*>(list_->Native());
    // visualRect gives viewport coordinates, so the result can go to Mouse unchanged.
    return view->visualRect(view->model()->index(row, 0)).center();
  }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    // In Qt a move names no button as its cause, and buttons tells which are still held; that is
    // why a release is sent with NoButton there.
    QMouseEvent event(type, QPointF(at), QPointF(Viewport()->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(Viewport(), &event);
  }
  void Key(QEvent::Type type, int key) {
    QKeyEvent event(type, key, Qt::NoModifier);
    QApplication::sendEvent(list_->Native(), &event);
  }
  std::string GlobalText(QPoint at) {
    const QPoint g = Viewport()->mapToGlobal(at);
    return "over " + std::to_string(g.x()) + "," + std::to_string(g.y());
  }

  std::unique_ptr<Form> form_;
  ListView* list_ = nullptr;
  std::vector<std::string> events_;
  // The answer OnBegin gives; false refuses the drag.
  bool begin_ = true;
};

// Follows a whole drag from press to drop, with two rows selected so that a press or move that
// reached the list's own selection handling would show.
TEST_F(ItemDragTest, TheListKeepsItsSelectionAndTheMouseUntilTheRelease) {
  list_->SetSelected(0, true);
  list_->SetSelected(2, true);
  const QPoint start = RowPoint(2);
  Mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
  // Below the drag distance: no drag, and the selection stays as it was.
  Mouse(QEvent::MouseMove, start + QPoint(1, 1), Qt::LeftButton);
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(list_->SelectedRows(), (std::vector<int>{0, 2}));
  const QPoint far = RowPoint(1) + QPoint(0, 1);
  Mouse(QEvent::MouseMove, far, Qt::LeftButton);
  EXPECT_TRUE(ItemDragRunning());
  Mouse(QEvent::MouseMove, RowPoint(0), Qt::LeftButton);
  Key(QEvent::KeyPress, Qt::Key_Control);
  Mouse(QEvent::MouseButtonRelease, RowPoint(0), Qt::NoButton);
  EXPECT_FALSE(ItemDragRunning());
  // One begin, three overs and one drop: the move that starts the drag logs both "begin" and its
  // first "over".
  ASSERT_EQ(events_.size(), 5u);
  EXPECT_EQ(events_[0], "begin row 2");
  EXPECT_EQ(events_[1], GlobalText(far));
  EXPECT_EQ(events_[2], GlobalText(RowPoint(0)));
  // Only the prefix is compared, so the position reported for a key press is left open.
  EXPECT_EQ(events_[3].substr(0, 5), "over ");  // the Ctrl key: the target is tested again
  EXPECT_EQ(events_[4], "drop");
  EXPECT_EQ(list_->SelectedRows(), (std::vector<int>{0, 2}));

  // Afterwards the mouse is the list's own again.
  events_.clear();
  Mouse(QEvent::MouseMove, RowPoint(1), Qt::NoButton);
  EXPECT_TRUE(events_.empty());
}

// After Escape the button is still down, so the move and the release that follow must add nothing
// behind "cancel".
TEST_F(ItemDragTest, EscapeEndsTheDragWithoutADrop) {
  const QPoint start = RowPoint(0);
  Mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
  Mouse(QEvent::MouseMove, RowPoint(2), Qt::LeftButton);
  ASSERT_TRUE(ItemDragRunning());
  Key(QEvent::KeyPress, Qt::Key_Escape);
  EXPECT_FALSE(ItemDragRunning());
  Mouse(QEvent::MouseMove, RowPoint(1), Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, RowPoint(1), Qt::NoButton);
  EXPECT_EQ(events_, (std::vector<std::string>{"begin row 0", GlobalText(RowPoint(2)), "cancel"}));
}

// OnBegin is asked once, and after its refusal neither "over", "drop" nor "cancel" follows.
TEST_F(ItemDragTest, ARefusedBeginLeavesTheMouseToTheControl) {
  begin_ = false;
  Mouse(QEvent::MouseButtonPress, RowPoint(0), Qt::LeftButton);
  Mouse(QEvent::MouseMove, RowPoint(2), Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, RowPoint(2), Qt::NoButton);
  EXPECT_FALSE(ItemDragRunning());
  EXPECT_EQ(events_, (std::vector<std::string>{"begin row 0"}));
}

class FileDropTest : public testing::GuiTest {};

TEST_F(FileDropTest, DroppedLocalFilesKeepTheirNamesAndThePlace) {
  auto form = NewForm(nullptr, "Drop");
  form->SetSize(300, 200);
  form->Show();
  std::vector<std::string> dropped;
  Point dropped_at;
  // The form is 300 wide and takes drops in its left half only. The limit of 150 is mapped to the
  // screen because the callback gets screen coordinates: a drop at x 200 is refused, one at x 40
  // taken.
  SetFileDropTarget(
      *form, {.OnEnter = nullptr,
              .OnLeave = nullptr,
              .OnDrop = nullptr,
              .OnDragOver =
                  [&](Point at) { return at.x < form->Native()->mapToGlobal(QPoint(150, 0)).x(); },
              .OnDropAt =
                  [&](const std::vector<std::string>& paths, Point at) {
                    dropped = paths;
                    dropped_at = at;
                  }});
  // The drag events keep only a pointer to this object, so it must outlive every drop_at call.
  QMimeData data;
  // Line breaks are legal in these file names, so a path list joined and split at line ends would
  // break them apart. The web address has no local path and is missing from the expected result.
  data.setUrls({QUrl::fromLocalFile("/tmp/line\nbreak.txt"), QUrl::fromLocalFile("/tmp/cr\r\nlf"),
                QUrl("https://example.invalid/remote.txt")});
  QWidget* widget = form->Native();
  // Sends enter, move and drop in the order Qt uses. The drop is sent even after a refused move,
  // so the target has to refuse it by itself; the result is true only if both were accepted.
  auto drop_at = [&](QPoint at) {
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
    return move.isAccepted() && drop.isAccepted();
  };
  // Where the form takes nothing, the drop is refused.
  EXPECT_FALSE(drop_at(QPoint(200, 50)));
  // A refused drop must not reach OnDropAt at all.
  EXPECT_TRUE(dropped.empty());
  EXPECT_TRUE(drop_at(QPoint(40, 50)));
  EXPECT_EQ(dropped, (std::vector<std::string>{"/tmp/line\nbreak.txt", "/tmp/cr\r\nlf"}));
  // The drop point is handed over in screen coordinates, like the one for OnDragOver.
  const QPoint global = widget->mapToGlobal(QPoint(40, 50));
  EXPECT_EQ(dropped_at, (Point{global.x(), global.y()}));
}

}  // namespace
}  // namespace pelorin::gui
