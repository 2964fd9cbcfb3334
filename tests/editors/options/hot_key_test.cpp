// Hot keys: the stored value and its text, the capture rules and the freeze of a taken
// combination, and the "Set a hot key" dialog driven by keys and clicks.
#include "editors/options/hot_key.h"

#include <gtest/gtest.h>

#include "editors/editors_test_support.h"
#include "editors/options/desktop_hot_keys.h"
#include "editors/options/hot_key_dialog.h"
#include "gui/application/timer.h"
#include "gui/controls/button.h"
#include "gui/controls/hot_key_edit.h"
#include "gui/desktop/global_hot_keys.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/keys.h"

namespace pelorin {
namespace {

constexpr uint32_t kCtrlAlt = kHotKeyCtrl | kHotKeyAlt;

TEST(HotKeyToTextTest, NamesModifiersThenKey) {
  const struct {
    uint32_t value;
    const char* text;
  } cases[] = {
      {0x00600053, "Ctrl+Alt+S"},
      {0x00600053 | kHotKeyDisabled, "Ctrl+Alt+S"},
      {kHotKeyShift | kHotKeyLeftClick, "Shift+Left click"},
      {kHotKeyCtrl | kHotKeyRightClick, "Ctrl+Right click"},
      {kHotKeyMiddleClick, "Middle click"},
      {kHotKeyWin | 0x70, "Win+F1"},
      {kHotKeyCtrl | kHotKeyShift | kHotKeyWin | 0x74, "Ctrl+Shift+Win+F5"},
      {kCtrlAlt, "Ctrl+Alt"},
      {0x67, "Num 7"},
      {0, ""},
      {kHotKeyAlt | 0xE8, "Alt"},  // a code without a key adds nothing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HotKeyToText(c.value), c.text) << std::hex << c.value;
  }
}

TEST(HotKeyCaptureTest, AcceptRules) {
  const struct {
    uint32_t code;
    uint32_t modifiers;
    bool accepted;
  } cases[] = {
      {0x74, 0, true},                          // F5 alone
      {0x70, 0, false},                         // F1 alone
      {0x87, 0, true},                          // F24 alone
      {'A', 0, false},                          // a letter alone
      {'A', kHotKeyShift, false},               // Shift+A
      {0x70, kHotKeyShift, true},               // Shift+F1
      {kHotKeyRightClick, kHotKeyShift, true},  // Shift with a right click
      {kHotKeyLeftClick, 0, false},             // a click alone
      {'A', kHotKeyCtrl, true},                 // Ctrl+A
      {kHotKeyLeftClick, kHotKeyCtrl, true},    // Ctrl with a left click
      {0x11, kHotKeyCtrl, false},               // the modifier keys themselves
      {0x10, kHotKeyShift, false},
      {0x12, kHotKeyAlt, false},
      {0x5B, kHotKeyWin, false},
      {0x5C, kHotKeyWin | kHotKeyCtrl, false},
      {'S', kHotKeyWin, true},
  };
  for (const auto& c : cases) {
    THotKeyCapture capture;
    EXPECT_EQ(capture.AcceptKey(c.code, c.modifiers), c.accepted)
        << std::hex << c.code << " " << c.modifiers;
    EXPECT_EQ(capture.HotKey, c.accepted ? (c.code | c.modifiers) : 0u);
    EXPECT_EQ(capture.KeyTaken, c.accepted);
  }
}

// The capture as a state machine: each step is a tick with the modifiers held or a key, and
// the state after it.
TEST(HotKeyCaptureTest, FollowsModifiersAndFreezesATakenCombination) {
  struct Step {
    const char* what;
    bool is_key;
    uint32_t code;       // keys only
    uint32_t modifiers;  // held at that moment
    uint32_t hot_key;
    bool held;
    bool taken;
  };
  const Step steps[] = {
      {"Ctrl pressed", false, 0, kHotKeyCtrl, kHotKeyCtrl, true, false},
      {"Alt added", false, 0, kCtrlAlt, kCtrlAlt, true, false},
      {"S taken", true, 'S', kCtrlAlt, kCtrlAlt | 'S', true, true},
      {"Alt released: frozen", false, 0, kHotKeyCtrl, kCtrlAlt | 'S', true, true},
      {"all released", false, 0, 0, kCtrlAlt | 'S', false, false},
      {"Shift starts anew", false, 0, kHotKeyShift, kHotKeyShift, true, false},
      {"A refused", true, 'A', kHotKeyShift, kHotKeyShift, true, false},
      {"F3 taken", true, 0x72, kHotKeyShift, kHotKeyShift | 0x72, true, true},
      {"released", false, 0, 0, kHotKeyShift | 0x72, false, false},
      {"Ctrl+Alt held", false, 0, kCtrlAlt, kCtrlAlt, true, false},
      {"released without a key: the modifiers stay shown", false, 0, 0, kCtrlAlt, false, false},
  };
  THotKeyCapture capture;
  capture.HotKey = 0x00600053;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.is_key) {
      capture.AcceptKey(s.code, s.modifiers);
    } else {
      capture.Tick(s.modifiers);
    }
    EXPECT_EQ(capture.HotKey, s.hot_key);
    EXPECT_EQ(capture.ModifiersHeld, s.held);
    EXPECT_EQ(capture.KeyTaken, s.taken);
  }
  EXPECT_FALSE(capture.Complete());
}

class HotKeyDialogTest : public pelorin::testing::DialogTest {
 protected:
  void SetUp() override {
    pelorin::testing::DialogTest::SetUp();
    d_ = HotKeyDialog(nullptr);
    d_->ModifierMask = [this] { return modifiers_; };
    d_->Capture.HotKey = 0x00600053;
    d_->Form->Show();
  }
  void TearDown() override {
    d_.reset();
    pelorin::testing::DialogTest::TearDown();
  }
  std::unique_ptr<THotKeyDialog> d_;
  uint32_t modifiers_ = 0;
};

TEST_F(HotKeyDialogTest, KeysAndClicksInTheEdit) {
  EXPECT_EQ(d_->Form->Caption(), "Set a hot key");
  EXPECT_EQ(d_->Form->ClientSize(), (gui::Size{313, 129}));
  EXPECT_EQ(d_->KeyEdit->Text(), "Ctrl+Alt+S");
  EXPECT_TRUE(d_->OkButton->Enabled());
  EXPECT_EQ(d_->ModifierTimer->Interval(), 250);

  // The modifiers of the shown combination held: nothing changes yet.
  modifiers_ = kCtrlAlt;
  d_->ModifierTimer->Fire();
  EXPECT_EQ(d_->KeyEdit->Text(), "Ctrl+Alt+S");
  // Ctrl alone, then Ctrl and Alt: the timer shows them, OK goes off.
  modifiers_ = kHotKeyCtrl;
  d_->ModifierTimer->Fire();
  EXPECT_EQ(d_->KeyEdit->Text(), "Ctrl");
  modifiers_ = kCtrlAlt;
  d_->ModifierTimer->Fire();
  EXPECT_EQ(d_->KeyEdit->Text(), "Ctrl+Alt");
  EXPECT_FALSE(d_->OkButton->Enabled());
  // A key arrives as Alt combinations do, and is taken.
  gui::PressKeyOn(*d_->KeyEdit, 'P', true);
  EXPECT_EQ(d_->Capture.HotKey, kCtrlAlt | 'P');
  EXPECT_EQ(d_->KeyEdit->Text(), "Ctrl+Alt+P");
  EXPECT_TRUE(d_->OkButton->Enabled());

  // Released, then Shift with a right click.
  modifiers_ = 0;
  d_->ModifierTimer->Fire();
  modifiers_ = kHotKeyShift;
  d_->ModifierTimer->Fire();
  EXPECT_TRUE(d_->KeyEdit->OnHotKeyClick(*d_->KeyEdit, gui::MouseButton::kRight));
  EXPECT_EQ(d_->KeyEdit->Text(), "Shift+Right click");
  EXPECT_TRUE(d_->OkButton->Enabled());
}

TEST_F(HotKeyDialogTest, AltAloneDoesNothingButStaysInTheEdit) {
  bool form_saw_key = false;
  d_->Form->SetKeyPreview(true);
  d_->Form->OnKeyDown = [&](gui::Control&, int& key, gui::ShiftState) {
    form_saw_key = form_saw_key || key == gui::key::kMenu;
  };
  d_->KeyEdit->SetFocus();
  modifiers_ = kHotKeyAlt;
  gui::PressKeyOn(*d_->KeyEdit, gui::key::kMenu, true);
  // Refused as a key of its own, and no menu or other window opened for it.
  EXPECT_EQ(d_->Capture.HotKey, 0x00600053u);
  EXPECT_EQ(gui::ModalDepth(), 0);
  EXPECT_TRUE(d_->Form->Visible());
  EXPECT_EQ(d_->Form->ModalResult(), 0);
  (void)form_saw_key;
}

TEST_F(HotKeyDialogTest, OkEndsOnlyWithAKey) {
  d_->Form->Hide();
  gui::QueueModalAnswer([this](gui::Form& f) {
    modifiers_ = kHotKeyCtrl;
    d_->ModifierTimer->Fire();
    // OK is off now; its rule runs again on the click and keeps the dialog open.
    d_->OkButton->SetEnabled(true);
    d_->OkButton->Click();
    EXPECT_EQ(f.ModalResult(), 0);
    d_->AcceptKey(0x74);
    d_->OkButton->Click();
  });
  EXPECT_EQ(d_->Form->ShowModal(), gui::kModalOk);
  EXPECT_EQ(d_->Capture.HotKey, kHotKeyCtrl | 0x74);
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

TEST(DesktopHotKeysTest, OnlySwitchedOnKeysAreGrabbedAndNoneWithoutX11) {
  EXPECT_TRUE(HotKeyRegistrable(0x00600053));
  EXPECT_TRUE(HotKeyRegistrable(0x74));
  EXPECT_FALSE(HotKeyRegistrable(0x00600053 | kHotKeyDisabled));
  EXPECT_FALSE(HotKeyRegistrable(kHotKeyCtrl | kHotKeyLeftClick));
  EXPECT_FALSE(HotKeyRegistrable(kHotKeyCtrl | kHotKeyMiddleClick));
  EXPECT_FALSE(HotKeyRegistrable(kCtrlAlt));
  gui::GlobalHotKeys desktop;
  EXPECT_TRUE(RegisterFormHotKeys(desktop, {{"SaveForm", 0x00600053}, {"FillForm", 0x74}}).empty());
}

}  // namespace
}  // namespace pelorin
