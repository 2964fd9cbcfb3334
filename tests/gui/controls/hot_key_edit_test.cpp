// The capture edit takes key combinations before any accelerator of its window: Alt with a
// letter reaches it (not the button whose mnemonic that is), a lone Alt does nothing, and a
// taken click is consumed.
#include "gui/controls/hot_key_edit.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "gui/controls/button.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/keys.h"
#include "gui/support/gui_test_support.h"

namespace pelorin::gui {
namespace {

using pelorin::testing::GuiTest;

class HotKeyEditTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    form_ = NewForm(nullptr, "Capture");
    form_->SetClientSize(300, 100);
    edit_ = NewHotKeyEdit(*form_);
    edit_->SetBounds(8, 8, 200, 21);
    button_ = NewButton(*form_, "&Print");
    button_->SetBounds(8, 40, 75, 23);
    button_->OnClick = [this](Control&) { ++clicks_; };
    edit_->OnHotKey = [this](HotKeyEdit&, int vk) {
      keys_.push_back(vk);
      return vk != key::kMenu && vk != key::kTab;
    };
    form_->Show();
    QWidget* w = form_->Native();
    w->activateWindow();
    edit_->SetFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  }
  QWidget* Line() { return edit_->Native(); }

  std::unique_ptr<Form> form_;
  HotKeyEdit* edit_ = nullptr;
  Button* button_ = nullptr;
  int clicks_ = 0;
  std::vector<int> keys_;
};

TEST_F(HotKeyEditTest, AltWithALetterReachesTheEditNotTheMnemonic) {
  // The edit sees Alt go down (and refuses it as a key), then Alt+P.
  QTest::keyClick(Line(), Qt::Key_P, Qt::AltModifier);
  EXPECT_EQ(keys_, (std::vector<int>{key::kMenu, 'P'}));
  EXPECT_EQ(clicks_, 0);
  QTest::keyClick(Line(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(keys_.back(), 'S');
}

TEST_F(HotKeyEditTest, AltAloneOpensNothing) {
  QTest::keyClick(Line(), Qt::Key_Alt, Qt::AltModifier);
  ASSERT_FALSE(keys_.empty());
  for (int k : keys_) EXPECT_EQ(k, key::kMenu);
  EXPECT_EQ(clicks_, 0);
  EXPECT_EQ(ModalDepth(), 0);
  EXPECT_TRUE(edit_->Focused());
}

TEST_F(HotKeyEditTest, TakenClicksAreConsumedOthersReachTheEdit) {
  std::vector<MouseButton> clicks;
  bool take = true;
  edit_->OnHotKeyClick = [&](HotKeyEdit&, MouseButton b) {
    clicks.push_back(b);
    return take;
  };
  edit_->SetText("Ctrl+Alt+S");
  static_cast<QLineEdit*>(Line())->deselect();
  QTest::mouseDClick(Line(), Qt::LeftButton);
  // A double click would select a word; a consumed one does not.
  EXPECT_FALSE(static_cast<QLineEdit*>(Line())->hasSelectedText());
  const size_t after_double = clicks.size();
  EXPECT_GE(after_double, 1u);
  QTest::mouseClick(Line(), Qt::RightButton, Qt::NoModifier, QPoint(150, 10), 500);
  ASSERT_EQ(clicks.size(), after_double + 1);
  EXPECT_EQ(clicks.back(), MouseButton::kRight);
  // A click the owner leaves reaches the edit as usual.
  take = false;
  QTest::mouseClick(Line(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 10), 500);
  EXPECT_EQ(clicks.size(), after_double + 2);
}

}  // namespace
}  // namespace pelorin::gui
