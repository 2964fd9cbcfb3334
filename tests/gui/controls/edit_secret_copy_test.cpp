// An edit that shows a secret: its copies and cuts (keys and context menu) reach the program's
// handler, never the system clipboard; a masked edit copies nothing.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "gui/controls/edit.h"
#include "gui/forms/form.h"
#include "gui/support/gui_test_support.h"

namespace pelorin {
namespace {

using testing::GuiTest;

class EditSecretCopyTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    form_ = gui::NewForm(nullptr, "Secret");
    edit_ = gui::NewEdit(*form_, "s3cr3t-value");
    edit_->SetBounds(10, 10, 200, 21);
    edit_->SetSecretCopy([this](const std::string& text) { copied_.push_back(text); });
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  }

  QLineEdit* Line() { return static_cast<QLineEdit*>(edit_->Native()); }
  std::string Clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }

  // Opens the edit's context menu and triggers the entry with that shortcut.
  void ChooseFromMenu(QKeySequence::StandardKey entry) {
    QTimer::singleShot(0, [entry] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      const QString accel = QKeySequence(entry).toString(QKeySequence::NativeText);
      int found = 0;
      for (QAction* action : menu->actions()) {
        if (action->text().endsWith(accel)) {
          ++found;
          action->trigger();
        }
      }
      EXPECT_EQ(found, 1);
      menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            Line()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(Line(), &event);
  }

  std::unique_ptr<gui::Form> form_;
  gui::Edit* edit_ = nullptr;
  std::vector<std::string> copied_;
};

TEST_F(EditSecretCopyTest, CopiesAndCutsReachTheHandlerAndNeverTheClipboard) {
  form_->Show();
  Line()->setSelection(0, 6);
  QTest::keyClick(Line(), Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(Line(), Qt::Key_Insert, Qt::ControlModifier);
  ChooseFromMenu(QKeySequence::Copy);
  EXPECT_EQ(copied_, (std::vector<std::string>{"s3cr3t", "s3cr3t", "s3cr3t"}));
  EXPECT_EQ(edit_->Text(), "s3cr3t-value");
  // A cut hands the text over and takes it out of the edit.
  QTest::keyClick(Line(), Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(copied_.back(), "s3cr3t");
  EXPECT_EQ(edit_->Text(), "-value");
  Line()->selectAll();
  ChooseFromMenu(QKeySequence::Cut);
  EXPECT_EQ(copied_.back(), "-value");
  EXPECT_EQ(edit_->Text(), "");
  EXPECT_EQ(Clipboard(), "before");
}

TEST_F(EditSecretCopyTest, AMaskedOrReadOnlyEditGivesNoMoreThanItShows) {
  form_->Show();
  edit_->SetPassword(true);
  Line()->selectAll();
  QTest::keyClick(Line(), Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(Line(), Qt::Key_X, Qt::ControlModifier);
  EXPECT_TRUE(copied_.empty());
  EXPECT_EQ(edit_->Text(), "s3cr3t-value");
  // Read-only and shown: a cut copies, and the text stays.
  edit_->SetPassword(false);
  edit_->SetReadOnly(true);
  Line()->selectAll();
  QTest::keyClick(Line(), Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(copied_, (std::vector<std::string>{"s3cr3t-value"}));
  EXPECT_EQ(edit_->Text(), "s3cr3t-value");
  EXPECT_EQ(Clipboard(), "before");
  // Without a handler the edit copies as any edit does.
  edit_->SetSecretCopy(nullptr);
  Line()->selectAll();
  QTest::keyClick(Line(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), "s3cr3t-value");
  EXPECT_EQ(copied_.size(), 1u);
}

}  // namespace
}  // namespace pelorin
